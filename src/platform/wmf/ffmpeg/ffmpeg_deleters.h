#pragma once
// unique_ptr deleters for FFmpeg structs, defined once for the runtime's
// implementation files. Private to src/platform/wmf/ffmpeg/*.cc: it includes
// FFmpeg headers, so no header that the component includes may include it.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kolvat::ffmpeg {

// A demuxer opened with avformat_open_input.
struct InputFormatDeleter {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
// A muxer made with avformat_alloc_output_context2; closes its file if it
// opened one.
struct OutputFormatDeleter {
  void operator()(AVFormatContext* p) const {
    if (!p) return;
    if (p->oformat && !(p->oformat->flags & AVFMT_NOFILE)) avio_closep(&p->pb);
    avformat_free_context(p);
  }
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct CodecParametersDeleter {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct FrameDeleter {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsContextDeleter {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct SwrContextDeleter {
  void operator()(SwrContext* p) const { swr_free(&p); }
};
struct DictionaryDeleter {
  void operator()(AVDictionary* p) const { av_dict_free(&p); }
};
// Memory from av_malloc and friends.
struct AvFreeDeleter {
  void operator()(void* p) const { av_free(p); }
};

using ScopedInputFormat = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using ScopedOutputFormat = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using ScopedCodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using ScopedCodecParameters = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;
using ScopedFrame = std::unique_ptr<AVFrame, FrameDeleter>;
using ScopedPacket = std::unique_ptr<AVPacket, PacketDeleter>;
using ScopedSwsContext = std::unique_ptr<SwsContext, SwsContextDeleter>;
using ScopedSwrContext = std::unique_ptr<SwrContext, SwrContextDeleter>;
using ScopedDictionary = std::unique_ptr<AVDictionary, DictionaryDeleter>;

}  // namespace kolvat::ffmpeg
