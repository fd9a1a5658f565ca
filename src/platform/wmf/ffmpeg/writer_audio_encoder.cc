/*
 * Turns blocks of 16-bit PCM into encoded packets and hands them to a Muxer. Open builds the
 * codec, resampler and FIFO, and Attach must supply the muxer before Encode or Flush will run.
 * Samples pass through Convert into the FIFO, EncodeFrames cuts them into frames of the codec's
 * fixed size, and Drain moves finished packets on to the muxer. Timing rests on nextPts, a count
 * of output samples set from the first block's time. Flush comes last, because the codec accepts
 * no frames after it.
 */
#include "platform/wmf/ffmpeg/writer_audio_encoder.h"

#include "platform/wmf/ffmpeg/writer_muxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace kolvat::ffmpeg {

AudioEncoder::~AudioEncoder() = default;

HRESULT AudioEncoder::Open(const AudioPlan& plan, const AudioInputFormat& input) {
  const AVCodec* codec = avcodec_find_encoder_by_name(plan.encoder);
  if (!codec) return NS_E_CODEC_UNAVAILABLE;
  ctx.reset(avcodec_alloc_context3(codec));
  packet.reset(av_packet_alloc());
  frame.reset(av_frame_alloc());
  if (!ctx || !packet || !frame) return E_OUTOFMEMORY;

  AVCodecContext* c = ctx.get();
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  c->sample_rate = plan.sampleRate;
  av_channel_layout_default(&c->ch_layout, plan.channels);
  c->bit_rate = plan.bitrate;
  // One tick is one output sample, which is why EncodeFrames can advance nextPts by plain sample
  // counts.
  c->time_base = {1, plan.sampleRate};
  // Codec setup data goes into the context's extradata instead of the packets, and
  // Muxer::AddStream copies it from there into the stream.
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int err = avcodec_open2(c, codec, nullptr);
  if (err < 0) return HrFromCodecError(err, NS_E_INVALID_OUTPUT_FORMAT);
  // The codec sets frame_size while opening. Zero would mean frames of any length, but the FIFO
  // size, the padding and the silent frames all need a fixed one.
  if (c->frame_size <= 0) return NS_E_INVALID_OUTPUT_FORMAT;

  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, input.channels);
  SwrContext* swr = nullptr;
  err = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout, AV_SAMPLE_FMT_S16,
                            input.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  // Ownership is taken before the checks, so a context that fails swr_init is still freed on the
  // early return.
  resampler.reset(swr);
  if (err < 0 || !resampler || swr_init(resampler.get()) < 0) return NS_E_INVALID_INPUT_FORMAT;

  fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4 * c->frame_size));
  if (!fifo) return E_OUTOFMEMORY;
  // av_frame_get_buffer sizes its allocation from the format, sample count and channel layout, so
  // these must be set first.
  frame->format = c->sample_fmt;
  frame->sample_rate = c->sample_rate;
  frame->nb_samples = c->frame_size;
  if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
    return E_OUTOFMEMORY;

  inputFormat = input;
  started = false;
  samplesIn = 0;
  nextPts = 0;
  return S_OK;
}

// Resamples one block into the scratch planes and appends the result to the FIFO. Null data with 0
// samples makes the resampler give up the samples it still holds, which is how Flush gets the
// tail.
HRESULT AudioEncoder::Convert(const BYTE* data, int samples) {
  const int needed = swr_get_out_samples(resampler.get(), samples);
  if (needed < 0) return E_FAIL;
  // The empty test matters when Flush comes before any Encode: needed may then be 0, yet
  // swr_convert still has to be given planes. Taking at least frame_size as capacity also keeps
  // the buffer size above zero.
  if (needed > scratchCapacity || scratchPlanes.empty()) {
    const int channels = ctx->ch_layout.nb_channels;
    const int capacity = std::max(needed, ctx->frame_size);
    int size = av_samples_get_buffer_size(nullptr, channels, capacity, ctx->sample_fmt, 0);
    if (size < 0) return E_OUTOFMEMORY;
    // The resampler writes at most `capacity` samples a plane.
    std::uint8_t* scratch = scratchBuffer.Room(static_cast<std::size_t>(size));
    if (!scratch) return E_OUTOFMEMORY;
    // One pointer per channel serves planar formats; a packed format uses just the first.
    scratchPlanes.assign(channels, nullptr);
    if (av_samples_fill_arrays(scratchPlanes.data(), nullptr, scratch, channels, capacity,
                               ctx->sample_fmt, 0) < 0)
      return E_OUTOFMEMORY;
    scratchCapacity = capacity;
  }
  const std::uint8_t* in[1] = {data};
  int got = swr_convert(resampler.get(), scratchPlanes.data(), scratchCapacity, data ? in : nullptr, samples);
  if (got < 0) return E_FAIL;
  if (got > 0 &&
      av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(scratchPlanes.data()), got) < got)
    return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT AudioEncoder::Encode(const BYTE* data, DWORD length, QWORD sampleTime) {
  if (!ctx || !muxer) return NS_E_INVALID_REQUEST;
  if (!data && length) return E_INVALIDARG;
  if (!started) {
    // 100-ns units become samples. At 48000 Hz a first time of 10000000 (one second) gives 48000,
    // and with 1024-sample frames the leading silence is stamped 46976.
    nextPts = av_rescale(static_cast<std::int64_t>(sampleTime), ctx->sample_rate, 10000000);
    started = true;
    startTime = sampleTime;
    HRESULT hr = EncodeSilence(nextPts - ctx->frame_size);
    if (FAILED(hr)) return hr;
  }
  // For stereo, blockAlign is 4, so 4099 bytes give 1024 sample frames and the last 3 bytes are
  // dropped.
  const int samples = static_cast<int>(length / inputFormat.blockAlign);
  if (samples == 0) return S_OK;
  HRESULT hr = Convert(data, samples);
  if (FAILED(hr)) return hr;
  samplesIn += static_cast<std::uint64_t>(samples);
  return EncodeFrames(false);
}

// One frame of silence at `pts`. A decoder gives nothing for the first two
// packets of a stream (the encoder's look-ahead and the frame after it), and
// the last frame's second half only once the next frame overlaps it. So one
// frame of silence goes ahead of the first sample, stamped before it (the
// file's preroll makes room for times below 0), and one after the last: the
// first sample written is the first decoded, at its own time, and the last
// decodes whole.
HRESULT AudioEncoder::EncodeSilence(std::int64_t pts) {
  // The codec may still hold a reference to the buffer from the previous send. This call swaps in
  // a fresh buffer in that case, so queued audio is not overwritten.
  if (av_frame_make_writable(frame.get()) < 0) return E_OUTOFMEMORY;
  frame->nb_samples = ctx->frame_size;
  av_samples_set_silence(frame->data, 0, ctx->frame_size, ctx->ch_layout.nb_channels, ctx->sample_fmt);
  frame->pts = pts;
  int err = avcodec_send_frame(ctx.get(), frame.get());
  if (err < 0) return HrFromCodecError(err, E_FAIL);
  return Drain();
}

// Counts at the input rate, because samplesIn is taken before resampling. A start of 5000000 and
// 44100 samples at 44100 Hz end at 15000000.
QWORD AudioEncoder::ContentEnd() const {
  if (!started || samplesIn == 0) return 0;
  return startTime + static_cast<QWORD>(av_rescale(static_cast<std::int64_t>(samplesIn), 10000000, inputFormat.sampleRate));
}

// Sends whole frames until the FIFO holds less than one; with final set, the remainder goes out
// too. With 1024-sample frames and 2500 samples waiting, two frames leave 452 behind, and a final
// call pads those with 572 samples of silence.
HRESULT AudioEncoder::EncodeFrames(bool final) {
  const int frameSize = ctx->frame_size;
  for (;;) {
    const int available = av_audio_fifo_size(fifo.get());
    if (available == 0 || (!final && available < frameSize)) return S_OK;
    if (av_frame_make_writable(frame.get()) < 0) return E_OUTOFMEMORY;
    const int take = std::min(available, frameSize);
    if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), take) < take) return E_FAIL;
    // A short last frame is filled out here: the encoder takes none after
    // a short one, and the frame of silence that completes it follows.
    if (take < frameSize)
      av_samples_set_silence(frame->data, take, frameSize - take, ctx->ch_layout.nb_channels, ctx->sample_fmt);
    frame->pts = nextPts;
    // Advances by a whole frame even after a padded one, so the closing silence in Flush lands
    // directly behind it.
    nextPts += frameSize;
    int err = avcodec_send_frame(ctx.get(), frame.get());
    if (err < 0) return HrFromCodecError(err, E_FAIL);
    HRESULT hr = Drain();
    if (FAILED(hr)) return hr;
  }
}

HRESULT AudioEncoder::Drain() {
  for (;;) {
    int err = avcodec_receive_packet(ctx.get(), packet.get());
    // EAGAIN means the codec wants more input and EOF that it is fully drained; both are the
    // normal way out of the loop.
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return S_OK;
    if (err < 0) return HrFromCodecError(err, E_FAIL);
    HRESULT hr = muxer->WritePacket(streamIndex, packet.get());
    // WritePacket can return early with the packet still filled, so it is emptied here before the
    // result is looked at.
    av_packet_unref(packet.get());
    if (FAILED(hr)) return hr;
  }
}

HRESULT AudioEncoder::Flush() {
  if (!ctx || !muxer) return NS_E_INVALID_REQUEST;
  HRESULT hr = Convert(nullptr, 0);
  if (SUCCEEDED(hr)) hr = EncodeFrames(true);
  if (SUCCEEDED(hr) && started) hr = EncodeSilence(nextPts);
  if (FAILED(hr)) return hr;
  // A null frame puts the codec in draining mode, and the Drain below then collects the packets it
  // was holding back.
  int err = avcodec_send_frame(ctx.get(), nullptr);
  if (err < 0 && err != AVERROR_EOF) return HrFromCodecError(err, E_FAIL);
  return Drain();
}

}  // namespace kolvat::ffmpeg
