// P pictures: one half-pel vector per macroblock (bilinear), skipped
// macroblocks in a bitplane, intra macroblocks where prediction fails.
#include <algorithm>
#include <cstdlib>

#include "platform/wmf/wmv3/block_coding.h"
#include "platform/wmf/wmv3/encoder.h"
#include "platform/wmf/wmv3/motion.h"
#include "platform/wmf/wmv3/tables.h"
#include "platform/wmf/wmv3/transform.h"

namespace kolvat::wmv3 {

using namespace detail;

namespace {

int Median3(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Appends the bits of one writer's buffer to another.
void AppendBits(BitWriter& out, const std::vector<std::uint8_t>& bytes, std::size_t bits) {
  // Whole 16-bit groups go first and the last 0 to 15 bits one by one, so nothing in the buffer
  // beyond `bits` is copied.
  std::size_t i = 0;
  for (; i + 16 <= bits; i += 16) out.Put(std::uint32_t(bytes[i / 8] << 8 | bytes[i / 8 + 1]), 16);
  for (; i < bits; ++i) out.Put(std::uint32_t(bytes[i / 8] >> (7 - i % 8)) & 1, 1);
}

// Differential classes of a half-pel vector component: magnitudes up to 94
// have a class and sign-folded offset bits; beyond, the whole vector escapes.
constexpr int kClassOffset[6] = {0, 1, 3, 7, 15, 31};
// Each width holds the offset within the class and the sign in the lowest bit. Magnitude 5 is
// class 2 with offset 3, so +5 is sent as (5 - 3) << 1 = 4 in 3 bits. Class 5 spans 31 to 94,
// which is 64 offsets and a sign in 7 bits.
constexpr int kClassBits[6] = {0, 2, 3, 4, 5, 7};
int ClassOf(int magnitude) {
  if (magnitude == 0) return 0;
  if (magnitude <= 2) return 1;
  if (magnitude <= 6) return 2;
  if (magnitude <= 14) return 3;
  if (magnitude <= 30) return 4;
  if (magnitude <= 94) return 5;
  return -1;
}

// Approximate bits of a differential (half-pel units), for the search.
int DiffBits(int d) {
  // Zero costs 1 and a magnitude of 5 costs 1 + 2 + 3 = 6. The real code covers both components
  // jointly, so this is good enough to rank vectors but not to count bits.
  const int c = ClassOf(std::abs(d));
  return c < 0 ? 12 : 1 + c + kClassBits[c];
}

// FFmpeg's decoder, unless asked to be bit-exact, averages the no-rounding
// half-pel steps along one axis with a shortcut that is off by one now and
// then; pictures with rounding control set keep to whole and diagonal
// half-pel positions, which it computes exactly.
bool UsableHalfPel(int mx, int my) { return ((mx & 2) != 0) == ((my & 2) != 0); }

// Folds d into -range to range - 1 by adding a multiple of 2 * range, which must be a power of two
// for the mask to work. With range 256, 300 becomes (556 & 511) - 256 = -212.
int WrapComponent(int d, int range) { return ((d + range) & (2 * range - 1)) - range; }

// Sums the absolute differences from the rounded mean over 256 samples, which puts the result on
// the same scale as a 16x16 SAD and lets IntraWins compare the two.
int LumaActivity(const Plane& p, int mbx, int mby) {
  const std::uint8_t* base = p.Row(mby * 16) + mbx * 16;
  int sum = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) sum += base[y * p.stride + x];
  const int mean = (sum + 128) >> 8;
  int activity = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) activity += std::abs(base[y * p.stride + x] - mean);
  return activity;
}

// A macroblock is coded intra when its activity about its mean is clearly
// below what the best prediction leaves (sums over 256 luma samples).
bool IntraWins(int activity, int predictionSad) { return predictionSad > activity + 768; }

}  // namespace

// Fills chosen, interCost and intraCost, which the scene cut test and the macroblock coder read,
// so it has to run before both. The raster order matters because each search starts from the
// finished results of the macroblocks to the left and above.
void Encoder::SearchMotion(bool rounding) {
  // Price of one estimated vector bit in units of SAD.
  const int lambda = 4;
  for (int mby = 0; mby < mbHeight; ++mby) {
    for (int mbx = 0; mbx < mbWidth; ++mbx) {
      const std::size_t mb = std::size_t(mby) * mbWidth + mbx;
      const std::uint8_t* src = source.y.Row(mby * 16) + mbx * 16;
      // Integer positions keep the block within a block of the picture, where
      // a decoder needs no clamping, and within the vector range.
      const int minX = std::max(-16, -16 - mbx * 16), maxX = std::min(16, mbWidth * 16 - mbx * 16);
      const int minY = std::max(-16, -16 - mby * 16), maxY = std::min(15, mbHeight * 16 - mby * 16);
      // Candidate centres: zero, the neighbours' vectors, last picture's here.
      MotionVector guess{};
      // Follows the shape of PredictMotion but takes the vectors found by this search, without the
      // pull-back at the picture edges. It only steers the search and the bit estimate, so it may
      // differ from the predictor finally used.
      if (mbx > 0 && mby > 0) {
        const MotionVector a = chosen[mb - mbWidth], c = chosen[mb - 1];
        const MotionVector b = mbx + 1 < mbWidth ? chosen[mb - mbWidth + 1] : chosen[mb - mbWidth - 1];
        guess = {Median3(a.x, b.x, c.x), Median3(a.y, b.y, c.y)};
      } else if (mbx > 0) {
        guess = chosen[mb - 1];
      } else if (mby > 0) {
        guess = chosen[mb - mbWidth];
      }
      auto cost = [&](int ix, int iy, int bestSoFar) {
        // The block may lie wholly outside the picture, so this reads the extended edges of the
        // reference.
        const std::uint8_t* ref = reference.y.Row(mby * 16 + iy) + mbx * 16 + ix;
        // Whole pixels are doubled and the quarter-pel guess halved to meet in half-pels. With ix
        // = 3 and guess.x = 8 the difference is 6 - 4 = 2, estimated at 4 bits, which adds 16 to
        // the SAD.
        const int bits = DiffBits(2 * ix - guess.x / 2) + DiffBits(2 * iy - guess.y / 2);
        return Sad16(src, source.y.stride, ref, reference.y.stride, bestSoFar) + lambda * bits;
      };
      int bx = 0, by = 0;
      int best = cost(0, 0, 1 << 30);
      // The motion array still holds the previous vectors here, as it is overwritten only when
      // macroblocks are coded. The size check covers an array that has no entry for this
      // macroblock yet.
      const MotionVector centres[3] = {guess, mb < motion.size() ? motion[mb] : MotionVector{},
                                       mbx > 0 ? chosen[mb - 1] : MotionVector{}};
      for (const MotionVector& c : centres) {
        // The shift rounds down, also for negative vectors: -6 becomes -2. The clamp then brings a
        // far-off candidate back into the search window.
        const int ix = std::clamp(c.x >> 2, minX, maxX), iy = std::clamp(c.y >> 2, minY, maxY);
        const int v = cost(ix, iy, best);
        if (v < best) {
          best = v;
          bx = ix;
          by = iy;
        }
      }
      // Small diamond descent, then the eight half-pel neighbours.
      for (int step = 0; step < 32; ++step) {
        static constexpr int kDx[4] = {1, -1, 0, 0}, kDy[4] = {0, 0, 1, -1};
        int nbx = bx, nby = by;
        for (int d = 0; d < 4; ++d) {
          const int ix = bx + kDx[d], iy = by + kDy[d];
          if (ix < minX || ix > maxX || iy < minY || iy > maxY) continue;
          const int v = cost(ix, iy, best);
          if (v < best) {
            best = v;
            nbx = ix;
            nby = iy;
          }
        }
        // A move needs a strictly lower cost, so the descent cannot circle. It ends at a local
        // minimum, or after 32 steps.
        if (nbx == bx && nby == by) break;
        bx = nbx;
        by = nby;
      }
      MotionVector mv{bx * 4, by * 4};
      // The best cost so far includes vector bits, while the half-pel stage compares bare SADs, so
      // the SAD is taken afresh. The stored interCost is thereby free of vector bits, as the intra
      // decision expects.
      int bestSad = Sad16(src, source.y.stride, reference.y.Row(mby * 16 + by) + mbx * 16 + bx,
                          reference.y.stride, 1 << 30);
      // The neighbours are taken around this fixed point, since mv itself changes as better ones
      // are found.
      MotionVector centre = mv;
      for (int hy = -2; hy <= 2; hy += 2) {
        for (int hx = -2; hx <= 2; hx += 2) {
          if (hx == 0 && hy == 0) continue;
          // The centre is a whole position, so with rounding on only the four diagonal neighbours
          // are left.
          if (rounding && !UsableHalfPel(centre.x + hx, centre.y + hy)) continue;
          const MotionVector cand{centre.x + hx, centre.y + hy};
          // Rounding down makes the limits uneven: half a pixel below minX falls to minX - 1 and
          // is refused, while half a pixel above maxX still counts as maxX.
          if ((cand.x >> 2) < minX || (cand.x >> 2) > maxX || (cand.y >> 2) < minY || (cand.y >> 2) > maxY)
            continue;
          const int v = PredictionSad(reference, mbx, mby, cand.x, cand.y, rounding, src, source.y.stride, bestSad);
          if (v < bestSad) {
            bestSad = v;
            mv = cand;
          }
        }
      }
      chosen[mb] = mv;
      interCost[mb] = bestSad;
      intraCost[mb] = LumaActivity(source.y, mbx, mby);
    }
  }
}

bool Encoder::LooksLikeSceneCut() const {
  std::size_t intraBetter = 0;
  // Uses the same test as the macroblock coder, so it counts the macroblocks that would be coded
  // intra. Of 99 macroblocks, 50 are enough for a cut and 49 are not.
  for (std::size_t i = 0; i < chosen.size(); ++i)
    if (IntraWins(intraCost[i], interCost[i])) ++intraBetter;
  // Half the picture predicts worse than it codes alone.
  return intraBetter * 2 >= chosen.size();
}

Encoder::MotionVector Encoder::PredictMotion(int mbx, int mby, bool& hybrid, MotionVector& above,
                                             MotionVector& left) const {
  // Reads only the vectors of macroblocks already coded in this picture, so the motion entries
  // above and to the left must be final. Intra macroblocks take part with the zero vector stored
  // for them.
  const std::size_t mb = std::size_t(mby) * mbWidth + mbx;
  const bool aValid = mby > 0;
  const bool bValid = aValid && mbWidth > 1;
  const bool cValid = mbx > 0;
  const MotionVector none{};
  const MotionVector a = aValid ? motion[mb - mbWidth] : none;
  // The last column has no macroblock above and to the right, so the one above and to the left
  // stands in.
  const MotionVector b = bValid ? (mbx + 1 < mbWidth ? motion[mb - mbWidth + 1] : motion[mb - mbWidth - 1]) : none;
  const MotionVector c = cValid ? motion[mb - 1] : none;
  MotionVector p = aValid ? a : (cValid ? c : (bValid ? b : none));
  // With two or more neighbours the median is taken and a missing one counts as zero. In the first
  // column of a wider picture that is the median of above, above-right and zero.
  if (int(aValid) + int(bValid) + int(cValid) > 1) p = {Median3(a.x, b.x, c.x), Median3(a.y, b.y, c.y)};
  // Pull the predictor back to at most a block outside the picture.
  const int qx = mbx << 6, qy = mby << 6;
  // Positions are in quarter-pels, 64 to a macroblock. The predicted block may start at most 15
  // pixels before the left or top edge and must start at least one pixel before the right or
  // bottom edge. In column 0, a p.x of -70 becomes -60.
  const int limitX = (mbWidth << 6) - 4, limitY = (mbHeight << 6) - 4;
  if (qx + p.x < -60) p.x = -60 - qx;
  if (qy + p.y < -60) p.y = -60 - qy;
  if (qx + p.x > limitX) p.x = limitX - qx;
  if (qy + p.y > limitY) p.y = limitY - qy;
  hybrid = false;
  // Compares the predictor after the pull-back. A decoder makes the same test to learn whether a
  // choice bit follows, so the limit of 32 (8 pixels) and the strict comparison cannot change on
  // one side alone.
  if (aValid && cValid) {
    if (std::abs(p.x - a.x) + std::abs(p.y - a.y) > 32 || std::abs(p.x - c.x) + std::abs(p.y - c.y) > 32)
      hybrid = true;
  }
  above = a;
  left = c;
  return p;
}

void Encoder::WriteMotionData(BitWriter& out, MotionVector diff, bool coefficients) const {
  // diff in half-pels, already wrapped into the vector range.
  const int cx = ClassOf(std::abs(diff.x)), cy = ClassOf(std::abs(diff.y));
  int index = (cx < 0 || cy < 0) ? 35 : cx + 6 * cy;
  // Index 35 is the escape, so a vector with both components in class 5 goes out raw. A zero
  // difference without coefficients also lands here, because index - 1 would be no symbol.
  if (index >= 35 || (index == 0 && !coefficients)) index = 35;
  // Symbols 0 to 34 are vectors without coefficients and 36 to 71 those with them; 35 and 72
  // remain for intra macroblocks. With coefficients, a difference of (5, -1) has classes 2 and 1,
  // index 8 and symbol 44.
  const int symbol = coefficients ? 36 + index : index - 1;
  out.Put(tables::kMvCode[mvTable * 73 + symbol], tables::kMvBits[mvTable * 73 + symbol]);
  if (index == 35) {
    // The masks keep the two's complement form: 8 bits hold -128 to 127 half-pels across and 7
    // bits hold -64 to 63 down, just what wrapping and halving leave.
    out.Put(std::uint32_t(diff.x & 255), 8);
    out.Put(std::uint32_t(diff.y & 127), 7);
    return;
  }
  const int comps[2] = {diff.x, diff.y};
  const int classes[2] = {cx, cy};
  for (int i = 0; i < 2; ++i) {
    const int c = classes[i];
    if (c == 0) continue;
    const int magnitude = std::abs(comps[i]);
    out.Put(std::uint32_t(((magnitude - kClassOffset[c]) << 1) | (comps[i] < 0 ? 1 : 0)), kClassBits[c]);
  }
}

void Encoder::CodeInterPicture(BitWriter& out) {
  // Has to come before the macroblocks, which take their largest level and the escape field widths
  // from this state.
  escape.Reset(pq);
  dcScale = tables::kDcScale[pq];
  acTable = interTable;
  dcTable = pq <= 8 ? 1 : 0;
  mvTable = 0;
  cbpTable = 0;
  intraSet = IntraSet(acTable, pq);
  interSet = InterSet(acTable, pq);
  tableBits[kInterTables].fill(0);
  {
    // The macroblocks are coded into a side buffer because the skip plane is complete only after
    // the last of them, yet it stands ahead of them in the stream.
    BitWriter layer(mbBytes);
    for (int mby = 0; mby < mbHeight; ++mby)
      for (int mbx = 0; mbx < mbWidth; ++mbx) CodeInterMacroblock(layer, mbx, mby);
    // Taken before Finish, so AppendBits copies only the bits the macroblocks wrote.
    mbBits = layer.BitCount();
    layer.Finish();
  }
  WritePictureHeader(out, false);
  // Half-pel bilinear motion: the first mode at coarse quantisers, the last at fine ones.
  if (pq > 12)
    out.Put(1, 1);
  else
    out.Put(0, 4);
  WriteBitplane(out, skipPlane.data(), mbWidth, mbHeight);
  out.Put(std::uint32_t(mvTable), 2);
  out.Put(std::uint32_t(cbpTable), 2);
  WriteTernary(out, acTable);
  out.Put(std::uint32_t(dcTable), 1);
  AppendBits(out, mbBytes, mbBits);
}

void Encoder::CodeInterMacroblock(BitWriter& out, int mbx, int mby) {
  const std::size_t mb = std::size_t(mby) * mbWidth + mbx;
  const int lumaCols = mbWidth * 2;
  auto origin = [&](int k, int& px, int& py) {
    px = k < 4 ? mbx * 16 + (k & 1) * 8 : mbx * 8;
    py = k < 4 ? mby * 16 + (k >> 1) * 8 : mby * 8;
  };
  auto planeOf = [](Picture& pic, int k) -> Plane& { return k < 4 ? pic.y : (k == 4 ? pic.u : pic.v); };
  // Stored DC levels by block: luma in a grid two blocks wide and high per macroblock, chroma with
  // one entry per macroblock. Later intra macroblocks predict from these entries.
  auto dcSlot = [&](int k) -> std::int16_t& {
    if (k < 4) return dcLuma[std::size_t(mby * 2 + (k >> 1)) * lumaCols + mbx * 2 + (k & 1)];
    return (k == 4 ? dcCb : dcCr)[mb];
  };
  std::int16_t levels[6][64];
  // Block k owns bit 5 - k, so the first luma block is bit 5 and the last chroma block bit 0.
  int cbp = 0;
  // The tables are weighed on every fourth row of macroblocks, a row further
  // each picture: a fair sample at a quarter of the cost.
  const bool countTables = (mby & 3) == (frameCount & 3) || mbHeight < 4;

  if (coarseness >= 2) {
    // Out of bits: the macroblock repeats its prediction from the predicted vector.
    bool hybrid = false;
    MotionVector above, left;
    const MotionVector pred = PredictMotion(mbx, mby, hybrid, above, left);
    // Under hybrid prediction this path settles on the left vector, which is why the choice bit it
    // writes below is 0.
    MotionVector mv = hybrid ? left : pred;
    // With rounding control on, the predicted vector may be a half-pel position the encoder
    // avoids. It is then rounded down to whole pixels (6 becomes 4, -6 becomes -8), and since it
    // no longer equals the prediction it must be sent instead of skipped.
    const bool repeat = !rnd || UsableHalfPel(mv.x, mv.y);
    if (!repeat) mv = {mv.x & ~3, mv.y & ~3};
    std::uint8_t predY[256], predU[64], predV[64];
    PredictMacroblock(reference, mbx, mby, mv.x, mv.y, rnd, predY, predU, predV);
    CopyBlock(predY, 16, current.y.Row(mby * 16) + mbx * 16, current.y.stride, 16);
    CopyBlock(predU, 8, current.u.Row(mby * 8) + mbx * 8, current.u.stride, 8);
    CopyBlock(predV, 8, current.v.Row(mby * 8) + mbx * 8, current.v.stride, 8);
    for (int k = 0; k < 6; ++k) dcSlot(k) = 0;
    intraMb[mb] = 0;
    motion[mb] = mv;
    skipPlane[mb] = repeat ? 1 : 0;
    if (!repeat) {
      const MotionVector base = hybrid ? left : pred;
      WriteMotionData(out, {WrapComponent(mv.x - base.x, 256) / 2, WrapComponent(mv.y - base.y, 128) / 2}, false);
    }
    // The choice bit is written for a skipped macroblock as well, and it follows the vector data
    // when there is any.
    if (hybrid) out.Put(0, 1);
    return;
  }

  if (IntraWins(intraCost[mb], interCost[mb])) {
    // Intra: DC against the intra neighbours of this picture only, samples
    // about mid-grey.
    const Quantizer quant{2 * pq, 1.0f / float(2 * pq), 0.25f + 0.35f * float(coarseness), escape.MaxLevel()};
    // All six blocks are quantised before anything is written, since the coded-block pattern comes
    // ahead of the first block's data.
    int dcQuant[6];
    for (int k = 0; k < 6; ++k) {
      int px, py;
      origin(k, px, py);
      const Plane& p = planeOf(source, k);
      std::int16_t samples[64];
      LoadBlock(p.Row(py) + px, p.stride, samples, 128);
      float coefficients[64];
      ForwardTransform8x8(samples, coefficients);
      dcQuant[k] = std::clamp(int(std::lround(coefficients[0] / float(dcScale))), -2047, 2047);
      // The DC level travels separately, so this entry stays out of the pattern and of the
      // coefficients, which start at index 1.
      levels[k][0] = 0;
      bool any = false;
      for (int i = 1; i < 64; ++i) {
        levels[k][i] = std::int16_t(quant.Level(coefficients[i]));
        any |= levels[k][i] != 0;
      }
      if (any) cbp |= 1 << (5 - k);
    }
    const int symbol = cbp ? 72 : 35;
    out.Put(tables::kMvCode[mvTable * 73 + symbol], tables::kMvBits[mvTable * 73 + symbol]);
    out.Put(0, 1);  // no AC prediction
    if (cbp) out.Put(tables::kInterCbpCode[cbpTable * 64 + cbp], tables::kInterCbpBits[cbpTable * 64 + cbp]);
    for (int k = 0; k < 6; ++k) {
      // Neighbours: above and left blocks, inside this macroblock or in an
      // intra one; the top-left one only breaks the tie.
      int a = 0, b = 0, c = 0;
      bool aAvail, cAvail;
      if (k < 4) {
        const int bx = mbx * 2 + (k & 1), by = mby * 2 + (k >> 1);
        aAvail = (k >> 1) ? true : (mby > 0 && intraMb[mb - mbWidth] != 0);
        cAvail = (k & 1) ? true : (mbx > 0 && intraMb[mb - 1] != 0);
        // Read without regard to availability: inter macroblocks store zeros, so as a tie-breaker
        // they count as zero.
        if (by > 0) a = dcLuma[std::size_t(by - 1) * lumaCols + bx];
        if (bx > 0) c = dcLuma[std::size_t(by) * lumaCols + bx - 1];
        if (bx > 0 && by > 0) b = dcLuma[std::size_t(by - 1) * lumaCols + bx - 1];
      } else {
        const std::vector<std::int16_t>& grid = k == 4 ? dcCb : dcCr;
        aAvail = mby > 0 && intraMb[mb - mbWidth] != 0;
        cAvail = mbx > 0 && intraMb[mb - 1] != 0;
        if (mby > 0) a = grid[mb - mbWidth];
        if (mbx > 0) c = grid[mb - 1];
        if (mbx > 0 && mby > 0) b = grid[mb - mbWidth - 1];
      }
      int pred = 0;
      // A small step between the top-left and above blocks means little change across, so the left
      // block predicts better. With above 50, top-left 48 and left 20 the steps are 2 and 28, and
      // the prediction is 20.
      if (cAvail && (!aAvail || std::abs(a - b) <= std::abs(b - c)))
        pred = c;
      else if (aAvail)
        pred = a;
      // Stores the level itself and not the difference, before the next block of this macroblock
      // reads it.
      dcSlot(k) = std::int16_t(dcQuant[k]);
      WriteDcDifferential(out, dcQuant[k] - pred, dcTable, k >= 4, pq);
      if (cbp & (1 << (5 - k))) {
        if (countTables) CountTables(kInterTables, levels[k], tables::kScan, 1, k < 4);
        WriteCoefficients(out, levels[k], tables::kScan, 1, k < 4 ? intraSet : interSet, escape);
      }
      std::int16_t block[64];
      // Rebuilds the block from the quantised values, as a decoder does, so that the next picture
      // is predicted from what will be shown and errors do not build up.
      block[0] = std::int16_t(dcQuant[k] * dcScale);
      for (int i = 1; i < 64; ++i) block[i] = std::int16_t(levels[k][i] * quant.step);
      InverseTransform8x8(block);
      int px, py;
      origin(k, px, py);
      Plane& dst = planeOf(current, k);
      StoreBlock(block, dst.Row(py) + px, dst.stride, 128);
    }
    // Neighbours predicted from this macroblock must see a zero vector, not the one the search
    // left in chosen.
    motion[mb] = MotionVector{};
    intraMb[mb] = 1;
    skipPlane[mb] = 0;
    return;
  }

  const MotionVector mv = chosen[mb];
  std::uint8_t predY[256], predU[64], predV[64];
  PredictMacroblock(reference, mbx, mby, mv.x, mv.y, rnd, predY, predU, predV);
  // The dead zone starts wider than the 0.25 of intra blocks and reaches 0.75 at coarseness 1, so
  // more residuals drop to zero.
  const Quantizer quant{2 * pq, 1.0f / float(2 * pq), 0.4f + 0.35f * float(coarseness), escape.MaxLevel()};
  for (int k = 0; k < 6; ++k) {
    int px, py;
    origin(k, px, py);
    const Plane& p = planeOf(source, k);
    // The luma prediction is 16 samples wide, so the lower blocks start 8 * 16 = 128 samples in.
    const std::uint8_t* pred = k < 4 ? predY + (k >> 1) * 128 + (k & 1) * 8 : (k == 4 ? predU : predV);
    const int predStride = k < 4 ? 16 : 8;
    std::int16_t residual[64];
    const std::uint8_t* s = p.Row(py) + px;
    int sad = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        residual[y * 8 + x] = std::int16_t(s[y * p.stride + x] - pred[y * predStride + x]);
        sad += std::abs(residual[y * 8 + x]);
      }
    // When the test below skips the transform, this block's levels are never set. That holds only
    // because its pattern bit stays clear and nothing reads them. At pq 4 and coarseness 0 the
    // threshold is 8 * 0.9 = 7.2, so a sum of up to 36 skips.
    bool any = false;
    // No coefficient exceeds 0.1975 of the residual's absolute sum (the
    // largest basis product over the norms), so small residuals quantise to
    // nothing without a transform.
    if (float(sad) * 0.1975f >= float(quant.step) * (0.5f + quant.deadZone)) {
      float coefficients[64];
      ForwardTransform8x8(residual, coefficients);
      for (int i = 0; i < 64; ++i) {
        levels[k][i] = std::int16_t(quant.Level(coefficients[i]));
        any |= levels[k][i] != 0;
      }
    }
    Plane& dst = planeOf(current, k);
    if (any) {
      cbp |= 1 << (5 - k);
      std::int16_t block[64];
      for (int i = 0; i < 64; ++i) block[i] = std::int16_t(levels[k][i] * quant.step);
      InverseTransform8x8(block);
      AddBlock(block, pred, predStride, dst.Row(py) + px, dst.stride);
    } else {
      CopyBlock(pred, predStride, dst.Row(py) + px, dst.stride, 8);
    }
    dcSlot(k) = 0;
  }
  intraMb[mb] = 0;
  motion[mb] = mv;

  bool hybrid = false;
  MotionVector above, left;
  const MotionVector pred = PredictMotion(mbx, mby, hybrid, above, left);
  auto diffOf = [](MotionVector v, MotionVector base) {
    return MotionVector{WrapComponent(v.x - base.x, 256) / 2, WrapComponent(v.y - base.y, 128) / 2};
  };
  bool pickAbove = false;
  if (hybrid) {
    const MotionVector da = diffOf(mv, above), dl = diffOf(mv, left);
    // Only an estimate, with ties going to the left vector. Either choice decodes correctly
    // because the bit written below names it.
    pickAbove = DiffBits(da.x) + DiffBits(da.y) < DiffBits(dl.x) + DiffBits(dl.y);
  }
  const MotionVector base = hybrid ? (pickAbove ? above : left) : pred;
  // Skipping needs the exact base vector a decoder will derive, along with no coefficients. The
  // flag itself goes into the bitplane, so here at most the choice bit is written.
  if (cbp == 0 && mv == base) {
    skipPlane[mb] = 1;
    if (hybrid) out.Put(pickAbove ? 1 : 0, 1);
    return;
  }
  skipPlane[mb] = 0;
  WriteMotionData(out, diffOf(mv, base), cbp != 0);
  if (hybrid) out.Put(pickAbove ? 1 : 0, 1);
  if (cbp) out.Put(tables::kInterCbpCode[cbpTable * 64 + cbp], tables::kInterCbpBits[cbpTable * 64 + cbp]);
  for (int k = 0; k < 6; ++k)
    if (cbp & (1 << (5 - k))) {
      // Inter blocks have no separate DC, so both the count and the writing start at scan position
      // 0.
      if (countTables) CountTables(kInterTables, levels[k], tables::kScan, 0, false);
      WriteCoefficients(out, levels[k], tables::kScan, 0, interSet, escape);
    }
}

}  // namespace kolvat::wmv3
