/*
 * Turns DC differentials, coefficient blocks and bitplanes into table-coded bits. The run/level
 * path is templated on its sink, so a block goes through the same steps whether the bits reach a
 * BitWriter or are only added up in a BitCounter, and estimates stay equal to what would be
 * written. Each non-zero coefficient takes the first form that fits: a short code, then the three
 * escape modes in order. The caller's EscapeState links the blocks of a picture, since the first
 * mode 3 symbol also sends the field widths. Bitplanes are priced under every candidate mode first
 * and then written in the cheapest.
 */
#include "platform/wmf/wmv3/entropy.h"

#include <algorithm>
#include <cstdlib>

#include "platform/wmf/wmv3/tables.h"

namespace kolvat::wmv3 {
namespace {

constexpr int kMaxRun = 64;
constexpr int kMaxLevel = 64;

// Symbol of each (set, last, run, level) that has a short code; -1 if none.
struct SymbolIndex {
  std::int16_t symbol[8][2][kMaxRun][kMaxLevel];
  SymbolIndex() {
    // Find returns a cell as it stands, so every cell must hold -1 before the known symbols are
    // filled in.
    std::fill(&symbol[0][0][0][0], &symbol[0][0][0][0] + sizeof(symbol) / sizeof(std::int16_t),
              std::int16_t(-1));
    for (int set = 0; set < 8; ++set) {
      // Stops one short of the set's size because the last symbol is the escape, which has no run
      // and level. That is also why these two tables advance by 185 per set and the code tables by
      // 186.
      for (int i = 0; i + 1 < tables::kAcSize[set]; ++i) {
        const int run = tables::kAcRun[set * 185 + i];
        const int level = tables::kAcLevel[set * 185 + i];
        const int last = i >= tables::kAcFirstLast[set] ? 1 : 0;
        if (run < kMaxRun && level < kMaxLevel) symbol[set][last][run][level] = std::int16_t(i);
      }
    }
  }
  int Find(int set, int last, int run, int level) const {
    // The escape modes look up reduced runs and levels that can drop to zero or below. The check
    // turns those into a plain miss instead of a read outside the table.
    if (run < 0 || run >= kMaxRun || level <= 0 || level >= kMaxLevel) return -1;
    return symbol[set][last][run][level];
  }
};

const SymbolIndex& Symbols() {
  // Built on the first call; C++ makes that initialisation happen once even with several threads,
  // and the table is only read afterwards.
  static const SymbolIndex index;
  return index;
}

// Counts the bits a writer would be given, for estimates that follow the
// coding rules exactly.
struct BitCounter {
  int bits = 0;
  void Put(std::uint32_t, int count) { bits += count; }
};

template <class Sink>
void PutSymbol(Sink& out, int set, int symbol) {
  out.Put(tables::kAcCode[set * 186 + symbol], tables::kAcBits[set * 186 + symbol]);
}

template <class Sink>
void WriteRunLevel(Sink& out, int set, int last, int run, int level, EscapeState& escape) {
  const SymbolIndex& symbols = Symbols();
  const int magnitude = std::abs(level);
  const int sign = level < 0 ? 1 : 0;
  int symbol = symbols.Find(set, last, run, magnitude);
  if (symbol >= 0) {
    PutSymbol(out, set, symbol);
    out.Put(std::uint32_t(sign), 1);
    return;
  }
  const int escapeSymbol = tables::kAcSize[set] - 1;
  // Mode 1: the level less the largest level a short code has for this run.
  const int deltaLevel = last ? (run < 44 ? tables::kLastDeltaLevel[set * 44 + run] : 0)
                              : (run < 31 ? tables::kDeltaLevel[set * 31 + run] : 0);
  if (deltaLevel > 0) {
    // If the largest short level for this run is 5, a magnitude of 7 is sent as the escape plus
    // the short code of level 2. A delta of 0 skips this mode.
    symbol = symbols.Find(set, last, run, magnitude - deltaLevel);
    if (symbol >= 0) {
      PutSymbol(out, set, escapeSymbol);
      out.Put(1, 1);
      PutSymbol(out, set, symbol);
      out.Put(std::uint32_t(sign), 1);
      return;
    }
  }
  // Mode 2: the run less the longest run a short code has for this level.
  const bool runKnown = last ? magnitude < 10 : magnitude < 57;
  // Keeps the index inside the run tables, which hold 10 magnitudes per set for last symbols and
  // 57 for the others.
  if (runKnown) {
    const int deltaRun =
        last ? tables::kLastDeltaRun[set * 10 + magnitude] : tables::kDeltaRun[set * 57 + magnitude];
    // The extra one makes the reduced run start at 0: with a longest run of 3, a run of 4 is
    // looked up as 0, while a run of 3 becomes -1 and misses.
    symbol = symbols.Find(set, last, run - deltaRun - 1, magnitude);
    if (symbol >= 0) {
      PutSymbol(out, set, escapeSymbol);
      out.Put(1, 2);
      PutSymbol(out, set, symbol);
      out.Put(std::uint32_t(sign), 1);
      return;
    }
  }
  // Mode 3: run and level as fixed-width fields.
  PutSymbol(out, set, escapeSymbol);
  // The prefixes after the escape symbol are 1 for mode 1, 01 for mode 2 and 00 for mode 3, so
  // none begins another.
  out.Put(0, 2);
  out.Put(std::uint32_t(last), 1);
  if (!escape.sent) {
    if (escape.shortForm) {
      // Widths from 8 up do not fit the short field, so a zero marks them and two more bits carry
      // the rest: 11 is sent as 000 then 11.
      if (escape.levelBits < 8) {
        out.Put(std::uint32_t(escape.levelBits), 3);
      } else {
        out.Put(0, 3);
        out.Put(std::uint32_t(escape.levelBits - 8), 2);
      }
    } else {
      // Unary: levelBits - 2 zeros, ended by a one below the longest width.
      const int zeros = escape.levelBits - 2;
      out.Put(0, zeros);
      if (zeros < 6) out.Put(1, 1);
    }
    out.Put(std::uint32_t(escape.runBits - 3), 2);
    escape.sent = true;
  }
  out.Put(std::uint32_t(run), escape.runBits);
  out.Put(std::uint32_t(sign), 1);
  // A magnitude over the field's maximum is clipped here, so the reconstruction matches only if
  // the levels were limited to MaxLevel beforehand.
  out.Put(std::uint32_t(std::min(magnitude, escape.MaxLevel())), escape.levelBits);
}

}  // namespace

void WriteDcDifferential(BitWriter& out, int diff, int table, bool chroma, int pq) {
  const int base = (table * 2 + (chroma ? 1 : 0)) * 120;
  const int magnitude = std::abs(diff);
  if (magnitude == 0) {
    out.Put(tables::kDcCode[base], tables::kDcBits[base]);
    return;
  }
  // Gives two extra bits at pq 1, one at pq 2 and none above that.
  const int extra = (pq == 1 || pq == 2) ? 3 - pq : 0;
  const int offset = (1 << extra) - 1;
  // Rounding up keeps a non-zero magnitude away from symbol 0. At pq 1 a magnitude of 5 gives (5 +
  // 3) >> 2 = 2 with low bits 0, and a decoder gets back 2 * 4 + 0 - 3 = 5.
  const int symbol = (magnitude + offset) >> extra;
  if (symbol < 119) {
    out.Put(tables::kDcCode[base + symbol], tables::kDcBits[base + symbol]);
    out.Put(std::uint32_t((magnitude + offset) & offset), extra);
  } else {
    // Entry 119 is the escape: the whole magnitude follows, without the offset.
    out.Put(tables::kDcCode[base + 119], tables::kDcBits[base + 119]);
    out.Put(std::uint32_t(magnitude), 8 + extra);
  }
  out.Put(diff < 0 ? 1 : 0, 1);
}

namespace {

template <class Sink>
void CodeCoefficients(Sink& out, const std::int16_t levels[64], const std::uint8_t* scan, int first, int set,
                      EscapeState& escape) {
  // The last non-zero position is found first because each symbol says whether it ends the block.
  // Scanned levels 5, 0, 0, -1 become run 0 level 5, then run 2 level -1 marked last. An all-zero
  // block leaves -1 here and writes nothing.
  int lastPos = -1;
  for (int i = 63; i >= first; --i) {
    if (levels[scan[i]] != 0) {
      lastPos = i;
      break;
    }
  }
  int run = 0;
  for (int i = first; i <= lastPos; ++i) {
    const int level = levels[scan[i]];
    if (level == 0) {
      ++run;
      continue;
    }
    WriteRunLevel(out, set, i == lastPos ? 1 : 0, run, level, escape);
    run = 0;
  }
}

}  // namespace

void WriteCoefficients(BitWriter& out, const std::int16_t levels[64], const std::uint8_t* scan, int first, int set,
                       EscapeState& escape) {
  CodeCoefficients(out, levels, scan, first, set, escape);
}

int CoefficientBits(const std::int16_t levels[64], const std::uint8_t* scan, int first, int set,
                    const EscapeState& escape) {
  BitCounter counter;
  // Works on a copy, so the widths are counted if they are still due, yet the caller's state does
  // not record them as sent.
  EscapeState state = escape;
  CodeCoefficients(counter, levels, scan, first, set, state);
  return counter.bits;
}

namespace {

constexpr int kImodeNorm2 = 1;
constexpr int kImodeRowSkip = 5;
constexpr int kImodeColSkip = 6;

// One flag per row, plus the raw bits of rows that are not empty: 10 rows of 20 with 2 in use cost
// 10 + 40 = 50 bits.
std::size_t RowSkipCost(const std::uint8_t* plane, int width, int height, int invert) {
  std::size_t bits = 0;
  for (int y = 0; y < height; ++y) {
    bool any = false;
    for (int x = 0; x < width; ++x) any |= (plane[y * width + x] ^ invert) != 0;
    bits += any ? 1 + std::size_t(width) : 1;
  }
  return bits;
}

std::size_t ColSkipCost(const std::uint8_t* plane, int width, int height, int invert) {
  std::size_t bits = 0;
  for (int x = 0; x < width; ++x) {
    bool any = false;
    for (int y = 0; y < height; ++y) any |= (plane[y * width + x] ^ invert) != 0;
    bits += any ? 1 + std::size_t(height) : 1;
  }
  return bits;
}

std::size_t Norm2Cost(const std::uint8_t* plane, int count, int invert) {
  std::size_t bits = 0;
  int i = 0;
  // An odd count sends the first cell alone so that the rest splits into pairs.
  if (count & 1) {
    bits += 1;
    i = 1;
  }
  for (; i < count; i += 2) {
    const int code = (plane[i] ^ invert) | ((plane[i + 1] ^ invert) << 1);
    bits += tables::kNorm2Bits[code];
  }
  return bits;
}

}  // namespace

void WriteBitplane(BitWriter& out, const std::uint8_t* plane, int width, int height) {
  int bestMode = kImodeRowSkip, bestInvert = 0;
  std::size_t best = ~std::size_t(0);
  // Inverting lets a plane of mostly ones use the skip modes too, since its full rows or columns
  // then count as empty.
  for (int invert = 0; invert < 2; ++invert) {
    const std::size_t costs[3] = {RowSkipCost(plane, width, height, invert),
                                  ColSkipCost(plane, width, height, invert),
                                  Norm2Cost(plane, width * height, invert)};
    const int modes[3] = {kImodeRowSkip, kImodeColSkip, kImodeNorm2};
    for (int m = 0; m < 3; ++m) {
      const std::size_t c = costs[m] + tables::kImodeBits[modes[m]];
      // The strict comparison settles ties for the earlier candidate, so the plain plane wins over
      // the inverted one and row skip over the others.
      if (c < best) {
        best = c;
        bestMode = modes[m];
        bestInvert = invert;
      }
    }
  }
  out.Put(std::uint32_t(bestInvert), 1);
  out.Put(tables::kImodeCode[bestMode], tables::kImodeBits[bestMode]);
  // The branches below must stay in step with the three cost functions, or the choice above rests
  // on wrong sizes.
  const int inv = bestInvert;
  if (bestMode == kImodeRowSkip) {
    for (int y = 0; y < height; ++y) {
      bool any = false;
      for (int x = 0; x < width; ++x) any |= (plane[y * width + x] ^ inv) != 0;
      out.Bit(any);
      if (any)
        for (int x = 0; x < width; ++x) out.Put(std::uint32_t(plane[y * width + x] ^ inv), 1);
    }
  } else if (bestMode == kImodeColSkip) {
    for (int x = 0; x < width; ++x) {
      bool any = false;
      for (int y = 0; y < height; ++y) any |= (plane[y * width + x] ^ inv) != 0;
      out.Bit(any);
      if (any)
        for (int y = 0; y < height; ++y) out.Put(std::uint32_t(plane[y * width + x] ^ inv), 1);
    }
  } else {
    const int count = width * height;
    int i = 0;
    if (count & 1) {
      out.Put(std::uint32_t(plane[0] ^ inv), 1);
      i = 1;
    }
    for (; i < count; i += 2) {
      const int code = (plane[i] ^ inv) | ((plane[i + 1] ^ inv) << 1);
      out.Put(tables::kNorm2Code[code], tables::kNorm2Bits[code]);
    }
  }
}

}  // namespace kolvat::wmv3
