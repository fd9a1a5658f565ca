#include "platform/wmf/wmv3/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/wmf/wmv3/block_coding.h"
#include "platform/wmf/wmv3/tables.h"
#include "platform/wmf/wmv3/transform.h"

namespace kolvat::wmv3 {
using namespace detail;


bool Encoder::Open(const EncoderSettings& settings) {
  opened = false;
  if (settings.width < 1 || settings.width > 4095 || settings.height < 1 || settings.height > 4095 ||
      !(settings.framesPerSecond > 0) || settings.bitsPerSecond < 0 || settings.keyFrameSpacing < 1 ||
      settings.quantizer < 1 || settings.quantizer > 31)
    return false;
  config = settings;
  mbWidth = (settings.width + 15) / 16;
  mbHeight = (settings.height + 15) / 16;
  source.Allocate(mbWidth * 16, mbHeight * 16, 0);
  reference.Allocate(mbWidth * 16, mbHeight * 16, kLumaBorder);
  current.Allocate(mbWidth * 16, mbHeight * 16, kLumaBorder);
  const std::size_t mbs = std::size_t(mbWidth) * std::size_t(mbHeight);
  dcLuma.assign(mbs * 4, 0);
  dcCb.assign(mbs, 0);
  dcCr.assign(mbs, 0);
  codedLuma.assign(mbs * 4, 0);
  acLuma.assign(mbs * 4 * 16, 0);
  acCb.assign(mbs * 16, 0);
  acCr.assign(mbs * 16, 0);
  intraMb.assign(mbs, 0);
  motion.assign(mbs, MotionVector{});
  chosen.assign(mbs, MotionVector{});
  skipPlane.assign(mbs, 0);
  interCost.assign(mbs, 0);
  intraCost.assign(mbs, 0);
  // Room for the largest picture, so that writing never allocates later.
  output.clear();
  output.reserve(mbs * 384 * 3 + 4096);
  mbBytes.clear();
  mbBytes.reserve(mbs * 384 * 3 + 4096);
  rate.Open(settings.bitsPerSecond, settings.framesPerSecond, settings.bufferMilliseconds,
            settings.quantizer);
  frameCount = 0;
  sinceKey = 0;
  lastInterSad = -1;
  interTable = intraLumaTable = intraChromaTable = 0;
  opened = true;
  return true;
}

std::array<std::uint8_t, 4> Encoder::SequenceHeader() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4);
  BitWriter w(bytes);
  const int frameRateCode = std::clamp(int(std::lround((config.framesPerSecond - 2) / 4)), 0, 7);
  const int bitRateCode = std::clamp((config.bitsPerSecond / 1000 - 32) / 64, 0, 31);
  w.Put(1, 2);  // Main profile
  w.Put(0, 1);  // no old interlace
  w.Put(0, 1);  // no sprites
  w.Put(std::uint32_t(frameRateCode), 3);
  w.Put(std::uint32_t(bitRateCode), 5);
  w.Put(0, 1);  // loop filter off
  w.Put(0, 1);  // reserved
  w.Put(0, 1);  // no multiresolution
  w.Put(1, 1);  // the integer transform
  w.Put(0, 1);  // chroma motion at quarter-pel
  w.Put(0, 1);  // no extended motion vectors
  w.Put(0, 2);  // one quantiser per picture
  w.Put(0, 1);  // 8x8 transforms only
  w.Put(0, 1);  // reserved
  w.Put(0, 1);  // no overlap smoothing
  w.Put(0, 1);  // no sync markers
  w.Put(0, 1);  // no range reduction
  w.Put(0, 3);  // no B pictures
  w.Put(kQuantUniform, 2);
  w.Put(0, 1);  // no frame interpolation hint
  w.Put(1, 1);  // the released bitstream version
  w.Finish();
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

void Encoder::LoadSource(const std::uint8_t* y, std::ptrdiff_t yStride, const std::uint8_t* u,
                         std::ptrdiff_t uStride, const std::uint8_t* v, std::ptrdiff_t vStride) {
  const int cw = (config.width + 1) / 2, ch = (config.height + 1) / 2;
  struct Job {
    const std::uint8_t* src;
    std::ptrdiff_t stride;
    Plane* plane;
    int w, h;
  } jobs[3] = {{y, yStride, &source.y, config.width, config.height},
               {u, uStride, &source.u, cw, ch},
               {v, vStride, &source.v, cw, ch}};
  // Past the picture's edge the macroblocks repeat the edge samples.
  for (const Job& job : jobs) {
    for (int row = 0; row < job.plane->height; ++row) {
      const std::uint8_t* s = job.src + std::min(row, job.h - 1) * job.stride;
      std::uint8_t* d = job.plane->Row(row);
      std::memcpy(d, s, std::size_t(job.w));
      std::memset(d + job.w, s[job.w - 1], std::size_t(job.plane->width - job.w));
    }
  }
}

EncodedFrame Encoder::Encode(const std::uint8_t* y, std::ptrdiff_t yStride, const std::uint8_t* u,
                             std::ptrdiff_t uStride, const std::uint8_t* v, std::ptrdiff_t vStride,
                             bool forceKeyFrame) {
  if (!opened) return {};
  LoadSource(y, yStride, u, uStride, v, vStride);
  bool intra = forceKeyFrame || frameCount == 0 || sinceKey + 1 >= config.keyFrameSpacing;
  // Rounding control alternates from one P picture to the next.
  if (!intra) {
    SearchMotion(!rnd);
    if (config.sceneCuts && LooksLikeSceneCut()) intra = true;
  }
  rnd = intra ? true : !rnd;
  const long long headroom = rate.Headroom();
  pq = rate.NextQuantizer(intra);
  // A picture that would overflow the buffer is coded again, coarser.
  // At the coarsest quantiser more coefficients are dropped, then all but
  // the DC of intra blocks and every inter macroblock's residual.
  coarseness = 0;
  bool tablesTried = false;
  for (int attempt = 0;; ++attempt) {
    BitWriter out(output);
    if (intra)
      CodeIntraPicture(out);
    else
      CodeInterPicture(out);
    out.Finish();
    // Key pictures are few: one is coded again when other tables save bits.
    if (intra && !tablesTried) {
      tablesTried = true;
      const int luma = CheapestTable(kIntraLumaTables, intraLumaTable);
      const int chroma = CheapestTable(kIntraChromaTables, intraChromaTable);
      if (luma != intraLumaTable || chroma != intraChromaTable) {
        intraLumaTable = luma;
        intraChromaTable = chroma;
        continue;
      }
    }
    if (headroom < 0 || attempt >= 8 || (long long)(output.size() * 8) <= headroom) break;
    if (pq < 31)
      pq = std::min(31, pq + std::max(2, pq / 2));
    else if (coarseness < 2)
      ++coarseness;
    else
      break;
  }
  if (!intra) interTable = CheapestTable(kInterTables, interTable);
  rate.Update(intra, (long long)(output.size() * 8), pq);
  std::swap(reference, current);
  reference.ExtendEdges();
  ++frameCount;
  lastIntra = intra;
  sinceKey = intra ? 0 : sinceKey + 1;
  return {std::span<const std::uint8_t>(output.data(), output.size()), intra};
}

void Encoder::CountTables(TableUse use, const std::int16_t levels[64], const std::uint8_t* scan, int first,
                          bool intraSets) {
  for (int t = 0; t < 3; ++t)
    tableBits[use][std::size_t(t)] +=
        CoefficientBits(levels, scan, first, intraSets ? IntraSet(t, pq) : InterSet(t, pq), escape);
}

int Encoder::CheapestTable(TableUse use, int current) const {
  int best = current;
  for (int t = 0; t < 3; ++t)
    if (tableBits[use][std::size_t(t)] < tableBits[use][std::size_t(best)]) best = t;
  return best;
}

void Encoder::WritePictureHeader(BitWriter& out, bool intra) {
  out.Put(std::uint32_t(frameCount & 3), 2);
  out.Put(intra ? 0 : 1, 1);
  if (intra) out.Put(0, 7);  // buffer fullness, informational
  out.Put(std::uint32_t(pq), 5);
  if (pq < 9) out.Put(0, 1);  // no half step
}

// ---------------------------------------------------------------- I pictures

void Encoder::CodeIntraPicture(BitWriter& out) {
  escape.Reset(pq);
  dcScale = tables::kDcScale[pq];
  acTable = intraLumaTable;
  chromaAcTable = intraChromaTable;
  dcTable = pq <= 8 ? 1 : 0;
  intraSet = IntraSet(acTable, pq);
  chromaIntraSet = InterSet(chromaAcTable, pq);
  tableBits[kIntraLumaTables].fill(0);
  tableBits[kIntraChromaTables].fill(0);
  WritePictureHeader(out, true);
  WriteTernary(out, chromaAcTable);
  WriteTernary(out, acTable);
  out.Put(std::uint32_t(dcTable), 1);
  for (int mby = 0; mby < mbHeight; ++mby)
    for (int mbx = 0; mbx < mbWidth; ++mbx) CodeIntraMacroblock(out, mbx, mby);
  std::fill(motion.begin(), motion.end(), MotionVector{});
  std::fill(intraMb.begin(), intraMb.end(), std::uint8_t(1));
}

void Encoder::CodeIntraMacroblock(BitWriter& out, int mbx, int mby) {
  const Quantizer quant{2 * pq, 1.0f / float(2 * pq), 0.25f + 0.35f * float(coarseness), escape.MaxLevel()};
  const int lumaCols = mbWidth * 2;
  std::int16_t levels[6][64];
  int dcQuant[6];
  bool coded[6];
  for (int k = 0; k < 6; ++k) {
    std::int16_t samples[64];
    if (k < 4) {
      const int px = mbx * 16 + (k & 1) * 8, py = mby * 16 + (k >> 1) * 8;
      LoadBlock(source.y.Row(py) + px, source.y.stride, samples, 0);
    } else {
      const Plane& p = k == 4 ? source.u : source.v;
      LoadBlock(p.Row(mby * 8) + mbx * 8, p.stride, samples, 0);
    }
    float coefficients[64];
    ForwardTransform8x8(samples, coefficients);
    dcQuant[k] = std::clamp(int(std::lround(coefficients[0] / float(dcScale))), 0, 2047);
    levels[k][0] = 0;
    bool any = false;
    for (int i = 1; i < 64; ++i) {
      levels[k][i] = coarseness >= 2 ? 0 : std::int16_t(quant.Level(coefficients[i]));
      any |= levels[k][i] != 0;
    }
    coded[k] = any;
  }
  // DC prediction from the left or the top block, whichever gradient is
  // flatter; outside the picture the edge value stands in. The direction
  // also picks the AC predictor.
  int dcPred[6];
  bool fromLeft[6];
  std::int16_t acPred[6][8] = {};
  std::int16_t* edges[6];
  for (int k = 0; k < 6; ++k) {
    std::int16_t* grid;
    std::int16_t* edgeGrid;
    int cols, bx, by;
    if (k < 4) {
      grid = dcLuma.data();
      edgeGrid = acLuma.data();
      cols = lumaCols;
      bx = mbx * 2 + (k & 1);
      by = mby * 2 + (k >> 1);
    } else {
      grid = k == 4 ? dcCb.data() : dcCr.data();
      edgeGrid = k == 4 ? acCb.data() : acCr.data();
      cols = mbWidth;
      bx = mbx;
      by = mby;
    }
    const int edge = kEdgeDc[dcScale];
    int a = by > 0 ? grid[(by - 1) * cols + bx] : edge;
    int b = (by > 0 && bx > 0) ? grid[(by - 1) * cols + bx - 1] : edge;
    int c = bx > 0 ? grid[by * cols + bx - 1] : edge;
    if (by == 0) a = b = edge;
    if (bx == 0) b = c = edge;
    fromLeft[k] = std::abs(a - b) <= std::abs(b - c);
    dcPred[k] = fromLeft[k] ? c : a;
    grid[by * cols + bx] = std::int16_t(dcQuant[k]);
    // AC predictor: the left block's first column or the top block's first
    // row (none outside the picture); then this block's own, for later ones.
    if (fromLeft[k] && bx > 0)
      std::copy_n(edgeGrid + std::size_t(by * cols + bx - 1) * 16, 8, acPred[k]);
    else if (!fromLeft[k] && by > 0)
      std::copy_n(edgeGrid + std::size_t((by - 1) * cols + bx) * 16 + 8, 8, acPred[k]);
    edges[k] = edgeGrid + std::size_t(by * cols + bx) * 16;
    for (int i = 1; i < 8; ++i) {
      edges[k][i] = levels[k][i * 8];
      edges[k][8 + i] = levels[k][i];
    }
  }
  // AC prediction for the whole macroblock when it leaves smaller levels
  // (and every difference still fits the escape fields).
  int gain = 0;
  bool fits = true;
  for (int k = 0; k < 6; ++k)
    for (int i = 1; i < 8; ++i) {
      const int level = fromLeft[k] ? levels[k][i * 8] : levels[k][i];
      const int diff = level - acPred[k][i];
      gain += std::abs(level) - std::abs(diff);
      fits &= std::abs(diff) <= escape.MaxLevel();
    }
  const bool acPrediction = fits && gain > 0;
  std::int16_t coded_levels[6][64];
  for (int k = 0; k < 6; ++k) {
    std::copy_n(levels[k], 64, coded_levels[k]);
    if (acPrediction)
      for (int i = 1; i < 8; ++i) coded_levels[k][fromLeft[k] ? i * 8 : i] -= acPred[k][i];
    bool any = false;
    for (int i = 1; i < 64; ++i) any |= coded_levels[k][i] != 0;
    coded[k] = any;
  }
  // Coded-block pattern, the luma bits predicted from the neighbours.
  int cbp = 0;
  for (int k = 0; k < 6; ++k) {
    int bit = coded[k] ? 1 : 0;
    if (k < 4) {
      const int bx = mbx * 2 + (k & 1), by = mby * 2 + (k >> 1);
      auto flag = [&](int x, int y) {
        return (x < 0 || y < 0) ? 0 : int(codedLuma[std::size_t(y) * lumaCols + x]);
      };
      const int a = flag(bx - 1, by), b = flag(bx - 1, by - 1), c = flag(bx, by - 1);
      const int pred = b == c ? a : c;
      codedLuma[std::size_t(by) * lumaCols + bx] = std::uint8_t(bit);
      bit ^= pred;
    }
    cbp |= bit << (5 - k);
  }
  out.Put(tables::kIntraCbpCode[cbp], tables::kIntraCbpBits[cbp]);
  out.Put(acPrediction ? 1 : 0, 1);
  for (int k = 0; k < 6; ++k) {
    WriteDcDifferential(out, dcQuant[k] - dcPred[k], dcTable, k >= 4, pq);
    // Predicted from the left: the scan that favours the first row, and so on.
    const std::uint8_t* scan = tables::kScan + (acPrediction ? (fromLeft[k] ? 192 : 128) : 64);
    if (coded[k]) {
      CountTables(k < 4 ? kIntraLumaTables : kIntraChromaTables, coded_levels[k], scan, 1, k < 4);
      WriteCoefficients(out, coded_levels[k], scan, 1, k < 4 ? intraSet : chromaIntraSet, escape);
    }
    // Reconstruction.
    std::int16_t block[64];
    block[0] = std::int16_t(dcQuant[k] * dcScale);
    for (int i = 1; i < 64; ++i) block[i] = std::int16_t(levels[k][i] * quant.step);
    InverseTransform8x8(block);
    if (k < 4) {
      const int px = mbx * 16 + (k & 1) * 8, py = mby * 16 + (k >> 1) * 8;
      StoreBlock(block, current.y.Row(py) + px, current.y.stride, 0);
    } else {
      Plane& p = k == 4 ? current.u : current.v;
      StoreBlock(block, p.Row(mby * 8) + mbx * 8, p.stride, 0);
    }
  }
}

}  // namespace kolvat::wmv3
