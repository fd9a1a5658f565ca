#pragma once
// What the writer makes of a profile and of the input formats it is handed:
// plain records, so the encoders and the COM objects share no FFmpeg type.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/wmf/profile.h"

namespace kolvat::ffmpeg {

struct VideoPlan {
  const char* encoder = "wmv2";  // FFmpeg encoder name
  std::u16string codecName;       // the catalogue's, for the file's Codec List
  int width = 0, height = 0;
  // Profiles without a frame size (screen capture ones) take the input's:
  // width and height are then only the default input size.
  bool sizeFromInput = false;
  // 100-ns units, > 0: the profile's, until the input that is written
  // announces its own (PlanForInput).
  LONGLONG frameDuration = 0;
  DWORD bitrate = 0;           // bits per second; 0 leaves FFmpeg's default
  DWORD bufferWindowMs = 0;    // 0: no buffer constraint
  int gopSize = 0;             // frames between key frames; 0 leaves FFmpeg's default
  LONGLONG keyFrameSpacing = 0;  // the profile's longest time between key frames (100 ns); 0: none
  int quality = -1;            // 0..100, -1 when the profile has none
  // Variable bit rate ("_VBRENABLED"): quality-based when vbrQuality is
  // 1..100, else around `bitrate`, bounded by the peak when there is one.
  bool vbr = false;
  int vbrQuality = 0;
  DWORD peakBitrate = 0;
  DWORD peakWindowMs = 0;
};

struct AudioPlan {
  const char* encoder = "wmav2";
  int sampleRate = 0, channels = 0;
  DWORD bitrate = 0;
};

// One writer input: one audio or video stream of the profile.
struct StreamPlan {
  GUID majorType;
  WORD streamNumber = 0;
  std::u16string connectionName;
  VideoPlan video;  // when majorType is video
  AudioPlan audio;  // when majorType is audio
  bool IsVideo() const { return majorType == WMMEDIATYPE_Video; }
};

// Reads the audio and video streams of a profile, in stream order, through
// its interfaces only. Other stream types get no input.
[[nodiscard]] HRESULT ReadProfilePlan(IWMProfile* profile, std::vector<StreamPlan>* plans);

// An uncompressed video input: 24- or 32-bit BGR rows.
struct VideoInputFormat {
  int width = 0, height = 0;
  int bytesPerPixel = 3;
  bool bottomUp = true;
  std::size_t stride = 0;    // bytes from one row to the next in memory
  std::size_t minBytes = 0;  // bytes a sample must hold
  LONGLONG frameDuration = 0;  // 100-ns units between frames; 0 when not announced
};

struct AudioInputFormat {
  int sampleRate = 0, channels = 0;
  int blockAlign = 0;  // bytes per sample frame (16-bit PCM)
};

// NS_E_INVALID_INPUT_FORMAT for anything but RGB24/RGB32 video and 16-bit PCM audio.
[[nodiscard]] HRESULT ParseVideoInput(const WM_MEDIA_TYPE& type, VideoInputFormat* format);
[[nodiscard]] HRESULT ParseAudioInput(const WM_MEDIA_TYPE& type, AudioInputFormat* format);

// The plan settled for the input that will be written: its frame size
// (for profiles that take the input's) and its frame time, which the
// encoder's clock, the key-frame spacing in frames and the file's header
// then follow, so the header gives the rate the frames are written at.
VideoPlan PlanForInput(const VideoPlan& plan, const VideoInputFormat& input);

// The format an input takes until it is told otherwise: RGB24 bottom-up at
// the encoded size, or 16-bit PCM at the encoder's rate and channel count.
MediaTypeBuffer DefaultVideoInputType(const VideoPlan& plan);
MediaTypeBuffer DefaultAudioInputType(const AudioPlan& plan);

}  // namespace kolvat::ffmpeg
