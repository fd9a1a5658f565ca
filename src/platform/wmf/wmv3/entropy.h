#pragma once
// Variable-length coding of the block layer: DC differentials, AC run/level
// symbols with their three escape modes, and bitplanes.
#include <cstdint>

#include "platform/wmf/wmv3/bit_writer.h"

namespace kolvat::wmv3 {

// The escape-3 field widths are sent once per picture, with the first
// escape-3 symbol; later ones reuse them.
struct EscapeState {
  bool sent = false;
  bool shortForm = false;  // quantiser below 8 (or varying): 3-bit level width
  int levelBits = 0;
  int runBits = 0;
  void Reset(int pq) {
    sent = false;
    shortForm = pq < 8;
    levelBits = shortForm ? 11 : 8;
    runBits = 6;
  }
  int MaxLevel() const { return (1 << levelBits) - 1; }
};

// |diff| coded with the DC table (0 or 1) of luma or chroma; pq selects
// the extra precision bits of the finest quantisers.
void WriteDcDifferential(BitWriter& out, int diff, int table, bool chroma, int pq);

// Writes the coefficients levels[scan[first..63]] as run/level symbols of
// coding set `set`. At least one must be non-zero.
void WriteCoefficients(BitWriter& out, const std::int16_t levels[64], const std::uint8_t* scan,
                       int first, int set, EscapeState& escape);
// The bits WriteCoefficients would write for the same block (0 when all
// are zero), leaving `escape` as it is.
int CoefficientBits(const std::int16_t levels[64], const std::uint8_t* scan, int first, int set,
                    const EscapeState& escape);

// One bit per macroblock, in raster order, coded with the cheapest of the
// modes that suit a mostly uniform plane. `plane` holds width*height bytes
// of 0/1.
void WriteBitplane(BitWriter& out, const std::uint8_t* plane, int width, int height);

// Codes of the 0/10/11 three-way fields of the picture header.
inline void WriteTernary(BitWriter& out, int value) {
  if (value == 0)
    out.Put(0, 1);
  else
    out.Put(value == 1 ? 2 : 3, 2);
}

}  // namespace kolvat::wmv3
