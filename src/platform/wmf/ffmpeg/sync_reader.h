#pragma once
// The synchronous reader over FFmpeg's ASF demuxer and decoders. Private to
// the runtime's .cc files (FFmpeg types): sync_reader.cc reads samples and
// answers the outputs, sync_reader_open.cc opens, sync_reader_seek.cc positions.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wmf/ffmpeg/ffmpeg_deleters.h"
#include "platform/wmf/ffmpeg/reader_stream.h"
#include "platform/wmf/model/sample_buffer.h"
#include "platform/wmf/reader.h"

namespace kolvat::ffmpeg {

// `ret` (an FFmpeg result); a failure is recorded in the diagnostic log
// with FFmpeg's text for it and what was being done.
int Noted(const char* what, int ret);

class SyncReader final : public ComImpl<IWMSyncReader, IWMSyncReaderBeside, IWMReaderFacts> {
 public:
  using Clock = std::chrono::steady_clock;
  // No single call may block for longer than this on the file's input.
  static constexpr auto kIoBudget = std::chrono::seconds(30);
  // Packets read at open to learn each output's first sample time.
  static constexpr int kOriginProbePackets = 4096;
  // Audio is decoded from well before the target, so that by the first
  // sample kept the decoder has the history (overlapping transforms, blocks
  // it holds back) that a decode from the start gives it: WMA blocks of
  // 2,048 samples at 16 kHz last 128 ms, and a packet can carry several.
  static constexpr LONGLONG kAudioLeadIn = 10000000;  // 1 s
  // How far past the header's duration a stamp may lie before it counts as
  // damaged.
  static constexpr LONGLONG kStampSlack = 100000000;  // 10 s

  SyncReader() : packet(av_packet_alloc()) {}
  ~SyncReader() override { Close(); }

  HRESULT Open(const WCHAR* fileName) override;
  HRESULT OpenBeside(const WCHAR* fileName, IWMSyncReader* opened) override;
  HRESULT Close() override;
  HRESULT SetRange(QWORD start, LONGLONG duration) override;
  HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration, DWORD* flags,
                        DWORD* outputNumber, WORD* sampleStreamNumber) override;
  HRESULT SetStreamsSelected(WORD count, const WORD* streamNumbers, const WMT_STREAM_SELECTION* selections) override;
  HRESULT GetStreamSelected(WORD streamNumber, WMT_STREAM_SELECTION* selection) override;
  HRESULT SetReadStreamSamples(WORD streamNumber, BOOL compressed) override;
  HRESULT GetReadStreamSamples(WORD streamNumber, BOOL* compressed) override;
  HRESULT GetOutputCount(DWORD* count) override;
  HRESULT GetOutputProps(DWORD output, IWMOutputMediaProps** props) override;
  HRESULT SetOutputProps(DWORD output, IWMOutputMediaProps* props) override;
  HRESULT GetOutputFormatCount(DWORD output, DWORD* count) override;
  HRESULT GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) override;
  HRESULT GetOutputNumberForStream(WORD streamNumber, DWORD* output) override;
  HRESULT GetStreamNumberForOutput(DWORD output, WORD* streamNumber) override;
  HRESULT GetMaxOutputSampleSize(DWORD output, DWORD* size) override;
  HRESULT GetMaxStreamSampleSize(WORD streamNumber, DWORD* size) override;
  HRESULT GetFileFacts(ReaderFileFacts* facts) override;
  HRESULT GetKeyFrameTimes(WORD streamNumber, std::vector<QWORD>* times) override;
  HRESULT GetSoundEnd(WORD streamNumber, QWORD* end) override;

 protected:
  HRESULT QueryExtra(REFIID riid, void** ppv) override {
    if (riid == IidOf<IWMHeaderInfo>() && headerInfo)
      return headerInfo.As<IWMHeaderInfo>().CopyTo(reinterpret_cast<IWMHeaderInfo**>(ppv));
    if (riid == IidOf<IWMProfile>() && fileProfile)
      return fileProfile.As<IWMProfile>().CopyTo(reinterpret_cast<IWMProfile**>(ppv));
    return E_NOINTERFACE;
  }

 private:
  struct Output {
    ReaderStream* stream = nullptr;
    MediaTypeBuffer type;
  };

  // What tells a file on disk from another under the same name.
  struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = -1, modified = 0, changed = 0;  // bytes; nanoseconds
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  };
  // What ProbeOrigins learned, and all it depended on besides the file's
  // bytes: per stream of the demuxer, how it was decoded.
  struct StreamProbe {
    int codec = 0;         // AVCodecID, 0 when the stream has no reader stream
    int output = -1;
    int width = 0, height = 0;  // video output
    LONGLONG frame = 0;
    int rate = 0, channels = 0;  // audio output
    friend bool operator==(const StreamProbe&, const StreamProbe&) = default;
  };
  struct StreamClock {
    bool known = false;  // the stream's first sample was found
    LONGLONG firstSample = 0;
    bool irregular = false;
    LONGLONG startupEnd = -1;
    int64_t startupShortfall = 0;
    std::shared_ptr<FirstPicture> firstPicture;  // video, when the probe kept it
  };
  struct ClockFindings {
    bool valid = false;
    // The sound's timeline (irregular stamps, a decoder's start-up) is
    // learnt when sound is first decoded, by LearnSound.
    bool soundLearned = false;
    std::string path;
    FileIdentity identity;
    bool scanDuration = false;
    std::vector<StreamProbe> setup;
    std::vector<StreamClock> clocks;
    LONGLONG origin = -1;  // raw time of 0 on the file's clock, -1 when none
    LONGLONG lastEnd = 0;
  };

  // What find_stream_info found of each stream, kept from the open so that
  // a reader opened beside this one takes it instead of probing again
  // (never read from the live demuxer, which another thread may be using).
  struct ProbedStream {
    ScopedCodecParameters parameters;
    AVRational avgRate{0, 1}, realRate{0, 1};
    int64_t start = 0, duration = 0, frames = 0;
  };
  struct ProbedInfo {
    std::vector<ProbedStream> streams;
    int64_t bitRate = 0, duration = 0, start = 0;
  };
  static ProbedInfo KeepStreamInfo(const AVFormatContext* ctx);
  // Into `ctx` (this reader's new demuxer on `path`) what the reader beside
  // found, when it has the same file open; false otherwise.
  bool TakeStreamInfo(AVFormatContext* ctx, const std::string& path) const;

  static int Interrupt(void* opaque) {
    return Clock::now() > static_cast<SyncReader*>(opaque)->deadline ? 1 : 0;
  }
  void StartIo() { deadline = Clock::now() + kIoBudget; }
  bool IsOpen() const { return demuxer != nullptr; }
  ReaderStream* Find(WORD number) const {
    for (const auto& s : streams)
      if (s->Number() == number) return s.get();
    return nullptr;
  }
  ReaderStream* ForPacket(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < byIndex.size() ? byIndex[index] : nullptr;
  }
  void UpdateDiscard(ReaderStream* s) {
    const bool wanted = s->selected && (s->compressed || s->Output() >= 0);
    s->Stream()->discard = wanted ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  bool ReadPacket();
  void Dispatch(ReaderStream* target, bool any);
  void ProbeOrigins(const std::string& path, bool scanDuration, LONGLONG* lastEnd);
  // A demuxer of its own on the file, its streams discarded as ProbeOrigins
  // reads them, with a probe stream for each output (with `soundOnly`,
  // each sound output) decoded as this reader decodes it.
  bool OpenProbe(const std::string& path, bool scanDuration, bool soundOnly, ScopedInputFormat* probe,
                 std::vector<std::unique_ptr<ReaderStream>>* probes);
  // Before sound is first decoded: how its stamps run over its first
  // seconds, as a decode from the start finds it.
  void LearnSound();
  bool NeedsSound() const {
    if (findings.soundLearned) return false;
    for (const auto& s : streams)
      if (s->selected && !s->compressed && s->IsAudio() && s->Output() >= 0) return true;
    return false;
  }
  std::vector<StreamProbe> ProbeSetup() const;
  static FileIdentity IdentityOf(const std::string& path);
  void ApplyFindings(const ClockFindings& f, LONGLONG* lastEnd);
  void ApplyOutputTo(const Output& o, ReaderStream* s);
  void ApplyOutputType(Output& o) { ApplyOutputTo(o, o.stream); }
  HRESULT Seek(LONGLONG start, ReaderStream* focus, bool exclusive = false);
  HRESULT SeekToKey(LONGLONG start, ReaderStream* focus, bool exclusive, LONGLONG fromKey);
  // Whether `s` is the only stream selected, with no packets waiting.
  bool OnlySelected(const ReaderStream* s) const;
  // Walks the stream's packets until a key frame at or after `raw` is known.
  void LearnKeysUntil(ReaderStream* s, LONGLONG raw);
  HRESULT ResetAll(LONGLONG start, bool exclusive = false, bool fromStart = false);
  // What GetFileFacts measures on the first video output.
  HRESULT MeasurePictures();
  HRESULT MeasureFrameDuration(std::size_t output);
  HRESULT FindLastPictureEnd(WORD streamNumber);
  // Reads the (only selected) sound stream's last seconds for where it ends.
  HRESULT MeasureSoundEnd(ReaderStream* s, QWORD* end);

  std::unique_ptr<SampleBufferPool> pool;  // outlives the streams
  ScopedInputFormat demuxer;
  std::vector<std::unique_ptr<ReaderStream>> streams;
  std::vector<ReaderStream*> byIndex;
  std::vector<Output> outputs;
  ComPtr<IWMHeaderInfo> headerInfo;
  ComPtr<IWMProfile> fileProfile;
  ScopedPacket packet;
  std::uint64_t sequence = 0;
  bool eof = false;
  ReaderStream* lastAsked = nullptr;
  LONGLONG rangeEnd = -1;
  std::string filePath;
  LONGLONG declaredDuration = 0;  // the Duration attribute
  FileIdentity identity;  // of filePath when it was opened
  ClockFindings findings;
  ReaderFileFacts fileFacts;
  bool factsMeasured = false;  // the first video output's part of fileFacts
  ProbedInfo probedInfo;
  // Readers opened beside this one (on other threads too) copy its findings.
  mutable std::mutex findingsMutex;
  // Sound ends measured, per stream and output format.
  struct SoundEnd {
    WORD stream = 0;
    DWORD rate = 0;
    WORD channels = 0;
    QWORD end = 0;
  };
  std::vector<SoundEnd> soundEnds;
  const SyncReader* beside = nullptr;  // while OpenBeside runs: the other reader
  // A demuxer of its own that walks the packets of one stream from the start
  // (without decoding) to learn where its key frames are; it goes on from
  // where it stopped.
  ScopedInputFormat keysFormat;
  int keysStream = -1;
  Clock::time_point deadline = Clock::now() + kIoBudget;
};

}  // namespace kolvat::ffmpeg
