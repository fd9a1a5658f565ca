// The writer: a profile gives its inputs, BeginWriting opens the file and
// the encoders, samples are converted, encoded and multiplexed as they come,
// EndWriting drains the encoders and finishes the file.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/wmf/ffmpeg/factories.h"
#include "platform/wmf/ffmpeg/ffmpeg_log.h"
#include "platform/wmf/model/sample_buffer.h"
#include "platform/wmf/ffmpeg/writer_audio_encoder.h"
#include "platform/wmf/ffmpeg/writer_av.h"
#include "platform/wmf/asf/writer_header_patch.h"
#include "platform/wmf/model/input_props.h"
#include "platform/wmf/ffmpeg/writer_muxer.h"
#include "platform/wmf/ffmpeg/writer_plan.h"
#include "platform/wmf/ffmpeg/writer_video_encoder.h"

namespace kolvat::ffmpeg {
namespace {

struct Input {
  StreamPlan plan;
  MediaTypeBuffer type;  // what the caller will hand over
  VideoInputFormat video;
  AudioInputFormat audio;
  VideoPlan written;  // the video plan settled for the input, while writing
  std::unique_ptr<VideoEncoder> videoEncoder;  // while writing
  std::unique_ptr<AudioEncoder> audioEncoder;
  int fileIndex = -1;  // the stream's place in the file, from 0
};

MediaTypeBuffer Rgb32Type(const VideoPlan& plan) {
  MediaTypeBuffer type = DefaultVideoInputType(plan);
  VIDEOINFOHEADER* vih = type.FormatAs<VIDEOINFOHEADER>();
  vih->bmiHeader.biBitCount = 32;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(plan.width) * 4 * plan.height;
  vih->dwBitRate = static_cast<DWORD>(std::min<double>(
      double(vih->bmiHeader.biSizeImage) * 8 * 1e7 / double(plan.frameDuration), 4294967295.0));
  type.Get()->subtype = WMMEDIASUBTYPE_RGB32;
  type.Get()->lSampleSize = vih->bmiHeader.biSizeImage;
  return type;
}

class Writer final : public ComImpl<IWMWriter> {
 public:
  ~Writer() override { Teardown(); }

  HRESULT SetProfile(IWMProfile* profile) override {
    if (state == State::kWriting) return NS_E_INVALID_REQUEST;
    if (!profile) return E_POINTER;
    std::vector<StreamPlan> plans;
    HRESULT hr = ReadProfilePlan(profile, &plans);
    if (FAILED(hr)) return hr;
    std::vector<Input> planned(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
      Input& in = planned[i];
      in.plan = std::move(plans[i]);
      in.type = in.plan.IsVideo() ? DefaultVideoInputType(in.plan.video) : DefaultAudioInputType(in.plan.audio);
      hr = in.plan.IsVideo() ? ParseVideoInput(*in.type.Get(), &in.video) : ParseAudioInput(*in.type.Get(), &in.audio);
      if (FAILED(hr)) return hr;
    }
    inputs = std::move(planned);
    return S_OK;
  }

  HRESULT SetOutputFilename(const WCHAR* fileName) override {
    if (state == State::kWriting) return NS_E_INVALID_REQUEST;
    if (!fileName || !*fileName) return E_INVALIDARG;
    outputPath = Utf16ToUtf8(std::u16string_view(fileName, WcsLen(fileName)));
    return S_OK;
  }

  HRESULT GetInputCount(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<DWORD>(inputs.size());
    return S_OK;
  }

  HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) override {
    if (!props) return E_POINTER;
    *props = nullptr;
    if (input >= inputs.size()) return E_INVALIDARG;
    const Input& in = inputs[input];
    return CreateInputProps(in.plan.majorType, in.plan.connectionName, in.type).CopyTo(props);
  }

  HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) override {
    if (state == State::kWriting) return NS_E_INVALID_REQUEST;
    if (input >= inputs.size()) return E_INVALIDARG;
    if (!props) return E_POINTER;
    MediaTypeBuffer type;
    HRESULT hr = CopyMediaType(props, &type);
    if (FAILED(hr)) return hr;
    Input& in = inputs[input];
    if (in.plan.IsVideo()) {
      VideoInputFormat format;
      hr = ParseVideoInput(*type.Get(), &format);
      if (FAILED(hr)) return hr;
      in.video = format;
    } else {
      AudioInputFormat format;
      hr = ParseAudioInput(*type.Get(), &format);
      if (FAILED(hr)) return hr;
      in.audio = format;
    }
    in.type = std::move(type);
    return S_OK;
  }

  HRESULT GetInputFormatCount(DWORD input, DWORD* count) override {
    if (!count) return E_POINTER;
    if (input >= inputs.size()) return E_INVALIDARG;
    *count = inputs[input].plan.IsVideo() ? 2 : 1;
    return S_OK;
  }

  HRESULT GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) override {
    if (!props) return E_POINTER;
    *props = nullptr;
    DWORD count = 0;
    HRESULT hr = GetInputFormatCount(input, &count);
    if (FAILED(hr)) return hr;
    if (format >= count) return E_INVALIDARG;
    const StreamPlan& plan = inputs[input].plan;
    MediaTypeBuffer type = !plan.IsVideo() ? DefaultAudioInputType(plan.audio)
                           : format == 0   ? DefaultVideoInputType(plan.video)
                                           : Rgb32Type(plan.video);
    return CreateInputProps(plan.majorType, plan.connectionName, type).CopyTo(props);
  }

  HRESULT BeginWriting() override {
    if (state == State::kWriting) return NS_E_INVALID_REQUEST;
    if (inputs.empty() || outputPath.empty()) return NS_E_NOT_CONFIGURED;
    Teardown();
    HRESULT hr = OpenFile();
    if (FAILED(hr)) {
      Teardown();
      return hr;
    }
    state = State::kWriting;
    writeError = S_OK;
    return S_OK;
  }

  HRESULT EndWriting() override {
    switch (state) {
      case State::kFailed:
        // The failure was reported by the call before and the file cannot be
        // finished: nothing is left to try.
        state = State::kIdle;
        return NS_E_INVALID_REQUEST;
      case State::kHeaderPending:
        return RewriteHeader();
      case State::kIdle:
        return NS_E_INVALID_REQUEST;
      case State::kWriting:
        break;
    }
    HRESULT hr = writeError;
    for (Input& in : inputs) {
      if (FAILED(hr)) break;
      hr = in.videoEncoder ? in.videoEncoder->Flush() : in.audioEncoder->Flush();
    }
    pendingFacts = FinishedFacts();
    // The file is finished even after a failure, so what was written stays readable.
    HRESULT finish = muxer->Finish();
    if (SUCCEEDED(hr)) hr = finish;
    Teardown();
    if (FAILED(hr)) {
      state = State::kFailed;
      return hr;
    }
    return RewriteHeader();
  }

  // Samples come back to the pool when the caller lets go, so a steady
  // stream of frames reuses the same few buffers.
  HRESULT AllocateSample(DWORD size, INSSBuffer** sample) override {
    if (!sample) return E_POINTER;
    *sample = samples.Acquire(size, nullptr).Detach();
    return *sample ? S_OK : E_OUTOFMEMORY;
  }

  HRESULT WriteSample(DWORD input, QWORD sampleTime, DWORD flags, INSSBuffer* sample) override {
    if (state != State::kWriting) return NS_E_INVALID_REQUEST;
    if (input >= inputs.size()) return E_INVALIDARG;
    if (!sample) return E_POINTER;
    if (FAILED(writeError)) return writeError;
    BYTE* data = nullptr;
    DWORD length = 0;
    HRESULT hr = sample->GetBufferAndLength(&data, &length);
    if (FAILED(hr)) return hr;
    Input& in = inputs[input];
    hr = in.videoEncoder ? in.videoEncoder->Encode(data, length, sampleTime, flags)
                         : in.audioEncoder->Encode(data, length, sampleTime);
    // A sample the input cannot take leaves the file as it was; anything
    // else has left the file or an encoder in an unknown state.
    if (FAILED(hr) && hr != E_INVALIDARG) writeError = hr;
    return hr;
  }

  HRESULT Flush() override {
    if (state != State::kWriting) return NS_E_INVALID_REQUEST;
    if (FAILED(writeError)) return writeError;
    HRESULT hr = muxer->Flush();
    if (FAILED(hr)) writeError = hr;
    return hr;
  }

 private:
  // kHeaderPending: the muxer finished the file, but the header has not yet
  // learnt what the muxer could not know; EndWriting tries that again.
  enum class State { kIdle, kWriting, kHeaderPending, kFailed };

  // A failed rewrite leaves the file as the muxer finished it, whole and
  // readable but without its bit rates, and fails the finish: a full disk
  // is not success. It may be tried again once there is room.
  HRESULT RewriteHeader() {
    HRESULT hr = asf::PatchAsfHeader(outputPath, pendingFacts);
    if (FAILED(hr)) {
      state = State::kHeaderPending;
      return hr;
    }
    state = State::kIdle;
    return S_OK;
  }

  // The encoders first: a setting they refuse leaves the file untouched.
  HRESULT OpenFile() {
    try {
      HRESULT hr = S_OK;
      for (Input& in : inputs) {
        if (in.plan.IsVideo()) {
          in.written = PlanForInput(in.plan.video, in.video);
          in.videoEncoder = std::make_unique<VideoEncoder>();
          hr = in.videoEncoder->Open(in.written, in.video);
        } else {
          in.audioEncoder = std::make_unique<AudioEncoder>();
          hr = in.audioEncoder->Open(in.plan.audio, in.audio);
        }
        if (FAILED(hr)) return hr;
      }
      muxer = std::make_unique<Muxer>();
      hr = muxer->Open(outputPath);
      if (FAILED(hr)) return hr;
      // The file numbers its streams in the order they are added: by stream
      // number, they keep the profile's numbers when those run from 1.
      std::vector<Input*> order;
      for (Input& in : inputs) order.push_back(&in);
      std::stable_sort(order.begin(), order.end(),
                       [](const Input* a, const Input* b) { return a->plan.streamNumber < b->plan.streamNumber; });
      for (Input* in : order) {
        int index = -1;
        if (in->videoEncoder) {
          hr = muxer->AddStream(in->videoEncoder->Context(), &index);
          if (SUCCEEDED(hr)) in->videoEncoder->Attach(muxer.get(), index);
        } else {
          hr = muxer->AddStream(in->audioEncoder->Context(), &index);
          if (SUCCEEDED(hr)) in->audioEncoder->Attach(muxer.get(), index);
        }
        if (FAILED(hr)) return hr;
        in->fileIndex = index;
      }
      return muxer->WriteHeader();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  // Each stream's bit rate as the profile gave it (audio: the codec
  // format's), where the written content ends, and the video codecs' names.
  asf::HeaderFacts FinishedFacts() const {
    asf::HeaderFacts facts;
    for (const Input& in : inputs) {
      const DWORD bitrate = in.plan.IsVideo() ? in.plan.video.bitrate : in.plan.audio.bitrate;
      // The muxer numbers the streams from 1 in the order they were added.
      if (bitrate && in.fileIndex >= 0 && in.fileIndex < 127) {
        asf::StreamFacts s;
        s.streamNumber = static_cast<WORD>(in.fileIndex + 1);
        s.bitrate = bitrate;
        s.maxObjectSize = muxer->LargestPacket(in.fileIndex);
        if (in.plan.IsVideo()) {
          s.bufferMs = in.plan.video.bufferWindowMs;
          s.timePerFrame = static_cast<QWORD>(in.written.frameDuration);
        }
        facts.streams.push_back(s);
      }
      if (in.plan.IsVideo() && in.fileIndex >= 0 && in.fileIndex < 127) {
        if (facts.codecNames.size() <= std::size_t(in.fileIndex)) facts.codecNames.resize(std::size_t(in.fileIndex) + 1);
        facts.codecNames[std::size_t(in.fileIndex)] = in.plan.video.codecName;
      }
      const QWORD end = in.videoEncoder ? in.videoEncoder->ContentEnd() : in.audioEncoder->ContentEnd();
      facts.contentEnd = std::max(facts.contentEnd, end);
    }
    return facts;
  }

  void Teardown() {
    muxer.reset();
    for (Input& in : inputs) {
      in.videoEncoder.reset();
      in.audioEncoder.reset();
    }
  }

  std::vector<Input> inputs;
  std::string outputPath;
  State state = State::kIdle;
  HRESULT writeError = S_OK;
  asf::HeaderFacts pendingFacts;
  std::unique_ptr<Muxer> muxer;
  SampleBufferPool samples;
};

}  // namespace

HRESULT CreateWriter(IWMWriter** writer) {
  if (!writer) return E_POINTER;
  *writer = nullptr;
  RouteFfmpegLog();
  try {
    *writer = MakeCom<Writer>().Detach();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace kolvat::ffmpeg
