#pragma once
// Picture quantiser choice that holds a bit rate within a leaky-bucket
// buffer: each picture type keeps an estimate of its complexity (bits times
// quantiser), and the target of the next picture leans on how full the
// buffer is.
namespace kolvat::wmv3 {

class RateControl {
 public:
  void Open(int bitsPerSecond, double framesPerSecond, int bufferMilliseconds, int fixedQuantizer);
  bool Fixed() const { return rate <= 0; }
  // Quantiser (1..31) for the next picture.
  int NextQuantizer(bool intra) const;
  // After coding a picture of `bits` at quantiser q.
  void Update(bool intra, long long bits, int q);
  // Bits the picture may take before the buffer overflows.
  long long Headroom() const;
  double Fullness() const { return fullness; }
  // The buffer model starts again from the steady state, keeping what it
  // has learnt of the pictures' complexity.
  void RestartBuffer() { fullness = 0; }

 private:
  double rate = 0;
  double perFrame = 0;
  double bufferBits = 0;
  double fullness = 0;  // bits held in the decoder's buffer model beyond the steady state
  double intraComplexity = 0, interComplexity = 0;
  int fixedQ = 4;
  int lastQ = 4;
};

}  // namespace kolvat::wmv3
