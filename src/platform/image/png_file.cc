/*
 * Converts single pictures between packed 24-bit RGB rows in memory and PNG files, driving
 * FFmpeg's PNG encoder and decoder directly. Writing copies the caller's rows into a frame,
 * encodes it to a packet in memory and opens the output file only then, so a failed encode leaves
 * an existing file as it was. Reading runs the other way: the whole file into memory, a signature
 * check, one packet, one decoded frame, a conversion to RGB24 and a copy without row padding into
 * the caller's vector. The two directions share only the helper that turns fopen's errno into an
 * HRESULT.
 */
#include "platform/image/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/memory/codec_memory.h"
#include "platform/wmf/file_errors.h"
#include "platform/wmf/ffmpeg/ffmpeg_deleters.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace kolvat {
namespace {

using ffmpeg::ScopedCodecContext;
using ffmpeg::ScopedFrame;
using ffmpeg::ScopedPacket;
using ffmpeg::ScopedSwsContext;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ScopedFile = std::unique_ptr<std::FILE, FileCloser>;

HRESULT OpenFailure(int error) {
  if (error == ENOENT || error == ENOTDIR) return E_FILE_NOT_FOUND;
  return E_ACCESSDENIED;
}

// The whole file; PNGs that tools handle are small enough to hold at once.
HRESULT ReadWholeFile(const std::string& path, std::vector<BYTE>* bytes) {
  ScopedFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return OpenFailure(errno);
  bytes->clear();
  BYTE chunk[65536];
  for (;;) {
    // A short read means end of file or an error, which ferror tells apart after the loop. A file
    // of exactly 65536 bytes fills the first chunk, gets 0 bytes on the second read and ends
    // there.
    std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes->insert(bytes->end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) return E_ACCESSDENIED;
  return S_OK;
}

}  // namespace

HRESULT WritePngFile(const std::string& path, int width, int height, const BYTE* rgb24TopDown, int stride) {
  if (width <= 0 || height <= 0 || !rgb24TopDown || stride < 3 * width) return E_INVALIDARG;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) return NS_E_CODEC_UNAVAILABLE;
  ScopedCodecContext context(avcodec_alloc_context3(codec));
  ScopedFrame frame(av_frame_alloc());
  ScopedPacket packet(av_packet_alloc());
  if (!context || !frame || !packet) return E_OUTOFMEMORY;
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_RGB24;
  context->time_base = AVRational{1, 1};
  // Frame exports write thousands of pictures: the fastest deflate level
  // with each row predicted from the one above costs less than half of
  // zlib's default in time for files about a tenth larger.
  context->compression_level = 1;
  // An option of the PNG encoder itself, so it is set before avcodec_open2. The result is ignored:
  // prediction affects size and speed, not the pixels.
  av_opt_set(context->priv_data, "pred", "up", 0);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return E_INVALIDARG;

  frame->format = AV_PIX_FMT_RGB24;
  frame->width = width;
  frame->height = height;
  // Needs the format and size set above. FFmpeg picks the row alignment, so linesize may exceed 3
  // * width and the copy below steps each side by its own stride.
  if (av_frame_get_buffer(frame.get(), 0) < 0) return E_OUTOFMEMORY;
  av_image_copy_plane(frame->data[0], frame->linesize[0], rgb24TopDown, stride, 3 * width, height);

  // The null frame marks the end of input, so the encoder hands over the one packet even if it
  // holds pictures back.
  if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0 ||
      avcodec_receive_packet(context.get(), packet.get()) < 0)
    return E_FAIL;

  ScopedFile file(std::fopen(path.c_str(), "wb"));
  if (!file) return OpenFailure(errno);
  // A full disk or a lost permission keeps its meaning.
  if (std::fwrite(packet->data, 1, static_cast<std::size_t>(packet->size), file.get()) !=
      static_cast<std::size_t>(packet->size))
    return HrFromErrno(errno, NS_E_FILE_WRITE);
  // release() keeps the deleter from closing the file twice. The result counts because buffered
  // bytes may reach the disk only here, where a full disk can first show.
  if (std::fclose(file.release()) != 0) return HrFromErrno(errno, NS_E_FILE_WRITE);
  return S_OK;
}

HRESULT ReadPngFile(const std::string& path, int* width, int* height, std::vector<BYTE>* rgb24TopDown) {
  if (!width || !height || !rgb24TopDown) return E_POINTER;
  std::vector<BYTE> bytes;
  if (HRESULT hr = ReadWholeFile(path, &bytes); FAILED(hr)) return hr;
  static constexpr BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
    return NS_E_INVALID_DATA;

  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
  if (!codec) return NS_E_CODEC_UNAVAILABLE;
  ScopedCodecContext context(avcodec_alloc_context3(codec));
  ScopedFrame frame(av_frame_alloc());
  ScopedPacket packet(av_packet_alloc());
  if (!context || !frame || !packet) return E_OUTOFMEMORY;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return NS_E_CODEC_UNAVAILABLE;
  // av_new_packet takes an int and adds padding that FFmpeg's readers may run into, so size plus
  // padding must fit in an int.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return NS_E_INVALID_DATA;
  if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) return E_OUTOFMEMORY;
  std::memcpy(packet->data, bytes.data(), bytes.size());
  if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_send_packet(context.get(), nullptr) < 0 ||
      avcodec_receive_frame(context.get(), frame.get()) < 0)
    return NS_E_INVALID_DATA;
  if (frame->width <= 0 || frame->height <= 0) return NS_E_INVALID_DATA;

  ScopedSwsContext scaler(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                         nullptr, nullptr));
  if (!scaler) return NS_E_INVALID_DATA;
  // swscale may write whole groups of pixels past a row's end: it converts
  // into rows with room for groups of 64 pixels, copied out row by row.
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(frame->width);
  // Rounds the width up to a multiple of 64: 100 pixels give 128, a stride of 384 bytes against
  // 300 bytes of picture per row.
  const std::size_t stride = ((static_cast<std::size_t>(frame->width) + 63) & ~std::size_t{63}) * 3;
  if (stride > static_cast<std::size_t>(INT32_MAX)) return NS_E_INVALID_DATA;
  CodecBuffer scratch;
  uint8_t* converted = scratch.Room(stride * static_cast<std::size_t>(frame->height));
  if (!converted) return E_OUTOFMEMORY;
  uint8_t* destination[4] = {converted, nullptr, nullptr, nullptr};
  int destinationStride[4] = {static_cast<int>(stride), 0, 0, 0};
  if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, destination, destinationStride) <= 0)
    return NS_E_INVALID_DATA;
  // The caller's outputs change only from here on; an earlier failure leaves them as they were.
  rgb24TopDown->resize(rowBytes * static_cast<std::size_t>(frame->height));
  for (int y = 0; y < frame->height; ++y)
    std::memcpy(rgb24TopDown->data() + rowBytes * y, converted + stride * y, rowBytes);
  *width = frame->width;
  *height = frame->height;
  return S_OK;
}

}  // namespace kolvat
