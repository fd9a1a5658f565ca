#pragma once
// Converts interleaved 16-bit audio between sample rates and channel counts.
// State is kept between Convert calls so that consecutive blocks join
// without clicks; each output covers the same stretch of time as its input
// (within the frames the filter still holds). The converted stream is one
// function of the input stream: how it is cut into calls changes only how
// much each call hands out, never the samples.
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

namespace kolvat {

struct IAudioFormatConverter : IUnknown {
  static constexpr IID iid = MakeGuid("C0C4F00E-CE4B-4C12-B856-1D4F8154E14C");
  virtual HRESULT SetInputFormat(LONG frequency, LONG channels, LONG bitsPerSample) = 0;
  virtual HRESULT SetOutputFormat(LONG frequency, LONG channels) = 0;
  // Called after both formats are set; starts a new stream.
  virtual HRESULT Prepare(LONG flags, LONG* result) = 0;
  // input: a 1-dimensional VT_I2 array in the input format (by reference, not
  // taken); output: a new VT_I2 array owned by the caller.
  virtual HRESULT Convert(SAFEARRAY** input, SAFEARRAY** output) = 0;

 protected:
  ~IAudioFormatConverter() = default;
};

[[nodiscard]] HRESULT CreateAudioFormatConverter(IAudioFormatConverter** converter);

}  // namespace kolvat
