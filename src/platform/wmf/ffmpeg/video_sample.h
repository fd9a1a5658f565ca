#pragma once
// Decoded video samples that keep the decoder's picture and convert it only
// when asked: to bottom-up 24-bit BGR for the buffer (INSSBuffer), or to
// 32 bits straight into the caller's memory (IWMPictureSample). A sample
// passed over costs no conversion. Samples are recycled, so reading
// allocates nothing per picture once warm. Private to the runtime's .cc files.
#include <memory>

#include "platform/wmf/ffmpeg/ffmpeg_deleters.h"
#include "platform/wmf/picture_sample.h"
#include "platform/wmf/sample_buffer.h"

namespace kolvat::ffmpeg {

class PictureSamples {
 public:
  PictureSamples();
  ~PictureSamples();
  PictureSamples(const PictureSamples&) = delete;
  PictureSamples& operator=(const PictureSamples&) = delete;

  // A sample of `frame` (its references are moved in) shown at width x height.
  // Null when memory runs out; the frame is then left as it was.
  ComPtr<INSSBuffer> Take(AVFrame* frame, int width, int height);

  struct State;

 private:
  std::shared_ptr<State> sharedState;
};

}  // namespace kolvat::ffmpeg
