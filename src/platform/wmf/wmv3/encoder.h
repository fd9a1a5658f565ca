#pragma once
// WMV3 (VC-1 Main profile, progressive) video encoder: I and P pictures,
// one half-pel motion vector per macroblock, skipped macroblocks, rate
// control to a bit rate and buffer window, key frames on a spacing and on
// scene cuts. The encoder keeps the pictures a decoder will show.
//
// Usage: Open once, then Encode each 4:2:0 picture; the returned bytes are
// one compressed frame for the container. All memory is taken by Open.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/wmf/wmv3/bit_writer.h"
#include "platform/wmf/wmv3/entropy.h"
#include "platform/wmf/wmv3/plane.h"
#include "platform/wmf/wmv3/rate_control.h"

namespace kolvat::wmv3 {

struct EncoderSettings {
  int width = 0;   // 1..4095 (even sizes are the usual; odd ones are coded padded)
  int height = 0;  // 1..4095
  double framesPerSecond = 25;
  // Target rate in bits per second; 0 codes every picture at `quantizer`.
  int bitsPerSecond = 0;
  // The decoder's buffer, in milliseconds of the target rate.
  int bufferMilliseconds = 3000;
  // Largest distance between key frames, in frames; 1 makes every frame one.
  int keyFrameSpacing = 250;
  int quantizer = 4;  // 1..31, when bitsPerSecond is 0
  bool sceneCuts = true;
};

struct EncodedFrame {
  std::span<const std::uint8_t> data;
  bool keyFrame = false;
};

class Encoder {
 public:
  // False when the settings are out of range.
  [[nodiscard]] bool Open(const EncoderSettings& settings);
  // The 4-byte sequence header a container carries as the codec's private data.
  std::array<std::uint8_t, 4> SequenceHeader() const;

  // Codes one picture (planes of width x height and (width+1)/2 x
  // (height+1)/2). The bytes stay valid until the next call.
  EncodedFrame Encode(const std::uint8_t* y, std::ptrdiff_t yStride, const std::uint8_t* u,
                      std::ptrdiff_t uStride, const std::uint8_t* v, std::ptrdiff_t vStride,
                      bool forceKeyFrame);

  // The last coded picture as a decoder reconstructs it, macroblock-aligned
  // (the visible picture is its top-left width x height).
  const Picture& Reconstruction() const { return reference; }
  int LastQuantizer() const { return pq; }
  // The AC tables (0..2) of the last picture: luma and chroma (the same in P pictures).
  std::array<int, 2> LastAcTables() const { return {acTable, lastIntra ? chromaAcTable : acTable}; }

 private:
  void LoadSource(const std::uint8_t* y, std::ptrdiff_t yStride, const std::uint8_t* u,
                  std::ptrdiff_t uStride, const std::uint8_t* v, std::ptrdiff_t vStride);
  void CodeIntraPicture(BitWriter& out);
  void WritePictureHeader(BitWriter& out, bool intra);

  // Intra macroblock of an I picture.
  void CodeIntraMacroblock(BitWriter& out, int mbx, int mby);

  struct MotionVector {
    int x = 0, y = 0;  // quarter-pel units
    bool operator==(const MotionVector&) const = default;
  };
  // Inter pictures.
  void SearchMotion(bool rounding);
  bool LooksLikeSceneCut() const;
  void CodeInterPicture(BitWriter& out);
  void CodeInterMacroblock(BitWriter& out, int mbx, int mby);
  // The decoder's predictor of a macroblock's vector; when `hybrid` the
  // bitstream picks `above` or `left` with one bit instead.
  MotionVector PredictMotion(int mbx, int mby, bool& hybrid, MotionVector& above,
                             MotionVector& left) const;
  void WriteMotionData(BitWriter& out, MotionVector diff, bool coefficients) const;
  // Inter picture macroblocks.

  EncoderSettings config;
  int mbWidth = 0, mbHeight = 0;
  Picture source;
  Picture reference;  // previous reconstruction, edges extended
  Picture current;    // picture being coded
  RateControl rate;

  std::vector<std::uint8_t> output;
  std::vector<std::uint8_t> mbBytes;  // macroblock layer of a P picture
  std::size_t mbBits = 0;
  // Per-picture state: DC predictors per 8x8 block (luma grid, then Cb, Cr
  // grids), coded-block flags of luma blocks, intra flags, motion vectors.
  std::vector<std::int16_t> dcLuma, dcCb, dcCr;
  std::vector<std::uint8_t> codedLuma;
  // Quantised first column (0..7) and first row (8..15) of each block of an
  // I picture, the AC predictors of the blocks right of and below it.
  std::vector<std::int16_t> acLuma, acCb, acCr;
  std::vector<std::uint8_t> intraMb;
  std::vector<MotionVector> motion;
  std::vector<MotionVector> chosen;    // motion search result per macroblock
  std::vector<std::uint8_t> skipPlane;
  std::vector<int> interCost;  // search result: luma SAD of the chosen vector
  std::vector<int> intraCost;  // luma activity about the mean

  // AC coding tables (0..2), each picked from what the last picture of its
  // kind would have cost under every table: one for the blocks of P
  // pictures, one each for the luma and the chroma of I pictures.
  enum TableUse { kInterTables, kIntraLumaTables, kIntraChromaTables };
  void CountTables(TableUse use, const std::int16_t levels[64], const std::uint8_t* scan, int first, bool intraSets);
  int CheapestTable(TableUse use, int current) const;
  std::array<std::array<long long, 3>, 3> tableBits{};
  int interTable = 0, intraLumaTable = 0, intraChromaTable = 0;

  EscapeState escape;
  int pq = 4;
  int dcScale = 8;
  int coarseness = 0;  // 0; 1, 2 when the coarsest quantiser is still too many bits
  int frameCount = 0;
  int sinceKey = 0;
  bool rnd = false;  // rounding control of the current P picture
  int acTable = 0, chromaAcTable = 0, dcTable = 0, mvTable = 0, cbpTable = 0;
  int intraSet = 0, interSet = 0, chromaIntraSet = 0;
  bool opened = false;
  bool lastIntra = false;
  double lastInterSad = -1;
};

}  // namespace kolvat::wmv3
