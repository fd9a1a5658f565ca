#pragma once
// Code tables of the WMV3 bitstream. Codes are written most significant bit
// first, `bits` long. Layouts: [set][symbol] flattened, sets as named below.
#include <cstdint>

namespace kolvat::wmv3::tables {

// Intra picture CBPCY (6 bits, luma bits predicted), 64 symbols.
extern const std::uint16_t kIntraCbpCode[64];
extern const std::uint8_t kIntraCbpBits[64];
// DC differential: [table 0/1][luma 0, chroma 1][120]; symbol 119 escapes.
extern const std::uint32_t kDcCode[480];
extern const std::uint8_t kDcBits[480];
// Zig-zag scans in raster positions: 0 inter, 1 intra, 2 intra predicted
// from above, 3 intra predicted from the left.
extern const std::uint8_t kScan[256];
// DC step for each picture quantiser.
extern const std::uint8_t kDcScale[32];
// Bitplane mode (7 modes) and its NORM-2 / NORM-6 symbols.
extern const std::uint16_t kImodeCode[7];
extern const std::uint8_t kImodeBits[7];
extern const std::uint16_t kNorm2Code[4];
extern const std::uint8_t kNorm2Bits[4];
extern const std::uint16_t kNorm6Code[64];
extern const std::uint8_t kNorm6Bits[64];
// Inter picture CBPCY, [table 0..3][64].
extern const std::uint16_t kInterCbpCode[256];
extern const std::uint8_t kInterCbpBits[256];
// Motion vector differential, [table 0..3][73].
extern const std::uint16_t kMvCode[292];
extern const std::uint8_t kMvBits[292];
// AC run/level codes, [coding set 0..7][186]; the last used symbol of each
// set (kAcSize - 1) escapes; symbols from kAcFirstLast on end the block.
extern const std::uint32_t kAcCode[1488];
extern const std::uint8_t kAcBits[1488];
extern const std::uint8_t kAcSize[8];
extern const std::uint8_t kAcFirstLast[8];
extern const std::uint8_t kAcRun[1480];    // [set][185]
extern const std::uint8_t kAcLevel[1480];  // [set][185]
// Escape modes 1 and 2: the level or run the short code leaves out.
extern const std::uint8_t kDeltaLevel[248];      // [set][run 0..30]
extern const std::uint8_t kLastDeltaLevel[352];  // [set][run 0..43]
extern const std::uint8_t kDeltaRun[456];        // [set][level 0..56]
extern const std::uint8_t kLastDeltaRun[80];     // [set][level 0..9]

}  // namespace kolvat::wmv3::tables
