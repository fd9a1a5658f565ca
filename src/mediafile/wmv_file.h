#pragma once
// WMVFile: reads a Windows Media file frame by frame and sample by sample, or
// writes one from frames and samples pushed by the client.
//
// The members are spread over files by concern: wmv_file.cc (construction,
// state, getters), opening.cc, video_reading.cc, audio_reading.cc,
// positioning.cc, writing.cc, profile_catalogue.cc, wmv_file_dispatch.cc.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/source_place.h"
#include "imaging/dib_image.h"
#include "mediafile/array_clock.h"
#include "mediafile/iwmv_file.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/module_lock.h"
#include "platform/com/safearray.h"
#include "platform/runtime.h"
#include "platform/wmf/profile_summary.h"

namespace kolvat {

class WMVFile : public ComImpl<IWMVFile, ISupportErrorInfo, IConnectionPointContainer> {
 public:
  enum OpenState : LONG { Closed = 0, Reading = 1, Writing = 2 };
  static constexpr int kCatalogueSize = 1000;

  // Runs the construction steps; fails as a whole with "Unexpected error."
  // (0x80040300) when a runtime object or the system catalogue is missing.
  static HRESULT Create(Runtime& runtime, WMVFile** out);
  static HRESULT Create(WMVFile** out) { return Create(DefaultRuntime(), out); }
  // The same for a class factory: alone or aggregated by `outer` (then only
  // IUnknown may be asked for), answering `riid`.
  static HRESULT CreateInstance(Runtime& runtime, IUnknown* outer, REFIID riid, void** ppv);

  // The member table behind IDispatch (also what the type information lists).
  static const DispatchTable& DispatchMembers();

  // IWMVFile
  HRESULT OpenFile(BSTR fileName) override;
  HRESULT CreateFile(BSTR fileName) override;
  HRESULT CloseFile() override;
  HRESULT ReadAudio(LONG nSamples, SAFEARRAY** pAudio) override;
  HRESULT ReadVideo(SAFEARRAY** pVideo) override;
  HRESULT ReadVideoFast(BYTE* pVideo, VARIANT_BOOL* Result) override;
  HRESULT WriteAudio(SAFEARRAY** pAudio) override;
  HRESULT WriteVideo(SAFEARRAY** pVideo) override;
  HRESULT WriteVideoFast(BYTE* pVideo) override;
  HRESULT Seek(LONG timePos) override;
  HRESULT SeekToFrame(LONG framePos) override;
  HRESULT SeekToSample(LONG samplePos) override;
  HRESULT SetAudioArrayFormat(LONG Frequency, LONG Channels) override;
  HRESULT SetVideoArrayFormat(LONG Width, LONG Height, double frameRate) override;
  HRESULT IsWMVFile(BSTR fileName, VARIANT_BOOL* Result) override;
  HRESULT SkipVideo(LONG nFrames) override;
  HRESULT SkipAudio(LONG nSamples) override;
  HRESULT get_hasAudio(VARIANT_BOOL* pVal) override;
  HRESULT put_hasAudio(VARIANT_BOOL newVal) override;
  HRESULT get_audioFormatTag(LONG* pVal) override;
  HRESULT get_audioChannels(LONG* pVal) override;
  HRESULT get_audioFrequency(LONG* pVal) override;
  HRESULT get_audioBitrate(LONG* pVal) override;
  HRESULT get_audioCurrentTime(LONG* pVal) override;
  HRESULT get_audioCurrentSample(LONG* pVal) override;
  HRESULT get_audioDuration(LONG* pVal) override;
  HRESULT get_audioSamplesCount(LONG* pVal) override;
  HRESULT get_audioCodecName(BSTR* pVal) override;
  HRESULT get_hasVideo(VARIANT_BOOL* pVal) override;
  HRESULT put_hasVideo(VARIANT_BOOL newVal) override;
  HRESULT get_videoDuration(LONG* pVal) override;
  HRESULT get_videoFramesCount(LONG* pVal) override;
  HRESULT get_videoFrameRate(double* pVal) override;
  HRESULT get_videoWidth(LONG* pVal) override;
  HRESULT get_videoHeight(LONG* pVal) override;
  HRESULT get_videoCurrentTime(LONG* pVal) override;
  HRESULT get_videoCurrentFrame(LONG* pVal) override;
  HRESULT get_videoBitrate(LONG* pVal) override;
  HRESULT get_videoCodecName(BSTR* pVal) override;
  HRESULT LoadWMVProfileFile(BSTR profileFileName) override;
  HRESULT SetWMVProfileNum(LONG nProfile) override;
  HRESULT GetWMVProfileNum(LONG* pVal) override;
  HRESULT GetWMVProfileCount(LONG* pVal) override;
  HRESULT GetWMVProfileName(BSTR* pVal) override;
  HRESULT IsWMVFileIndexed(VARIANT_BOOL* pVal) override;
  HRESULT get_InterleavingRate(LONG* pVal) override;
  HRESULT put_InterleavingRate(LONG newVal) override;
  HRESULT get_ResizingMode(LONG* pVal) override;
  HRESULT put_ResizingMode(LONG newVal) override;
  HRESULT GetKeyFrameCount(LONG* pVal) override;
  HRESULT GetKeyFrameNum(LONG keyFrameIndex, LONG* pVal) override;
  HRESULT IsKeyFrame(LONG nFrame, VARIANT_BOOL* pVal) override;

  // A key frame of the video being read: the file frame (at the file's own
  // rate) that shows it, and the time it starts (ms on the file's clock).
  struct KeyFrame {
    LONG frame = 0;
    LONG timeMs = 0;
  };
  // The video's key frames in order, for the command and Python (no
  // automation member): the first call walks the file's packets.
  // ErrInvalidOperation unless a file with video is open for reading.
  [[nodiscard]] HRESULT KeyFrames(std::vector<KeyFrame>* out);

  // Not an automation member (decoding_threads.cc): how many threads decode
  // video ahead of a sequential read, 1 for the calling thread alone; the
  // frames, their order and every other result stay as they are. A
  // runtime whose readers cannot decode ahead ignores it.
  HRESULT SetDecodingThreads(LONG count);
  LONG GetDecodingThreads();

  // Not automation members: for the command and the Python helpers.
  // The array rate and the rule that picks the file frame each array frame
  // shows (SetVideoArrayFormat keeps the rule; a file is read by the object's
  // rule until this chooses another, for as long as it is open). Unlike
  // SetVideoArrayFormat, allowed at any position while reading: the read
  // goes on from the file frame it is at. While closed only the rate is
  // stored, as SetVideoArrayFormat stores it.
  HRESULT SetVideoArrayClock(double frameRate, ArrayClock::Rule rule);
  ArrayClock::Rule VideoArrayRule() const { return reading.arrayClockRule; }
  // The time (ms, exact) the array frame handed out last shows: its tick
  // under the on-screen rule, the start of the file frame it shows under the
  // object's rule; -1 before any.
  double ShownTime();

  // IDispatch (wmv_file_dispatch.cc)
  HRESULT GetTypeInfoCount(unsigned* count) override;
  HRESULT GetTypeInfo(unsigned index, LCID lcid, ITypeInfo** info) override;
  [[nodiscard]] HRESULT GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID lcid,
                        DISPID* dispids) override;
  [[nodiscard]] HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, unsigned* argErr) override;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // IConnectionPointContainer
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

 protected:
  explicit WMVFile(Runtime& runtime);
  ~WMVFile() override;

 private:
  // What the getters show of the file open for reading or writing, under the
  // getters' names. Zero while Closed, except that audioFormat then holds the
  // format of the audio to be written (from SetAudioArrayFormat or the
  // selected profile).
  struct FileValues {
    WAVEFORMATEX audioFormat{};
    BITMAPINFOHEADER videoFormat{};
    VARIANT_BOOL hasAudio = VARIANT_FALSE, hasVideo = VARIANT_FALSE;
    LONG audioDuration = 0, audioBitrate = 0, audioSamplesCount = 0, audioCurrentTime = 0, audioCurrentSample = 0;
    double videoFrameRate = 0.0;
    LONG videoDuration = 0, videoBitrate = 0, videoFramesCount = 0, videoCurrentTime = 0, videoCurrentFrame = 0;
    // audioSamplesCount is settled from the runtime when first asked for.
    bool audioSamplesCountPending = false;
  };
  // What reading one file holds, from OpenFile to CloseFile.
  struct ReadingState {
    WORD audioStreamNumber = 0, videoStreamNumber = 0;
    MediaTypeBuffer audioMediaType, videoMediaType;
    LONG outputFrameCount = 0;  // array frames handed out since the open or the last seek
    SafeArrayPtr lastDecodedFrame;
    LONG lastDecodedEndTime = 0;
    SafeArrayPtr lastOutputFrame;
    bool outputFrameHeld = false;  // lastOutputFrame holds the array frame handed out last, at this position
    std::int64_t shownFileFrame = -1;  // the file frame the array frame handed out last shows
    // The rule ReadVideo follows: the object's own unless SetVideoArrayClock
    // chose another. Opening a file replaces the array format with the
    // file's, and so the rule with the object's.
    ArrayClock::Rule arrayClockRule = ArrayClock::Rule::Object;
    // The clock of the file's rate and the array's, and the rates it was made from.
    ArrayClock clock;
    double clockFileRate = 0, clockArrayRate = 0;
    std::vector<std::int16_t> pendingSamples;  // capacity kept between reads
    LONG pendingSampleCount = 0;
    DibImage decodedImage, fullImage, scaledImage;
    std::vector<BYTE> fullImagePixels, scaledImagePixels;
  };
  // What writing one file holds, from CreateFile to CloseFile.
  struct WritingState {
    LONG audioInputNumber = -1, videoInputNumber = -1;
    std::vector<BYTE> scratch;  // padded copy / stretch target, reused between calls
  };

  [[nodiscard]] HRESULT Construct();
  // Internal code (0, -10 .. -20) to HRESULT with error information; with a
  // cause, a runtime failure mapped onto the code (recorded in the diagnostic log).
  [[nodiscard]] HRESULT ReportError(LONG code);
  [[nodiscard]] HRESULT ReportError(LONG code, HRESULT cause,
                                    SourcePlace where = SourcePlace::current());
  // Drops one file's state: what reading or writing held is released, the
  // file's values return to zero and the state becomes Closed. The array
  // format, the pacing and stretch settings, `indexed` and the catalogue stay.
  void DropFile();
  // DropFile, and the profile number back to 1: construction and every
  // CloseFile that succeeds.
  void ResetState();
  bool IsReading() const { return openState == Reading; }

  // opening.cc
  // Internal code; for a runtime failure, `cause` is the runtime's result.
  [[nodiscard]] LONG OpenForReading(const WCHAR* name, HRESULT* cause);
  [[nodiscard]] HRESULT ReadHeaderAttributes(QWORD* duration);
  [[nodiscard]] HRESULT ReadStreamBitrates();
  [[nodiscard]] HRESULT SelectOutput(IWMSyncReader* reader, REFGUID majorType, WORD* streamNumber,
                                     MediaTypeBuffer* mediaType);
  [[nodiscard]] HRESULT PrepareReading();
  void SettleAudioSamplesCount();
  void CloseReaders();
  // video_reading.cc
  // S_OK with a frame written, S_FALSE at the end of the stream, or the
  // runtime's failure; the public members show the last two alike.
  [[nodiscard]] HRESULT ReadNextFrame(BYTE* array);
  [[nodiscard]] HRESULT FillVideoArray(BYTE* array, VARIANT_BOOL* result);
  [[nodiscard]] HRESULT RebuildVideoArrays();
  // The array clock of the current rates and rule.
  const ArrayClock& Clock();
  // No array frame is left to hand out at this position.
  bool VideoEnded();
  // audio_reading.cc
  [[nodiscard]] HRESULT FetchAudioBuffer(SAFEARRAY** buffer);
  // S_FALSE at the end.
  [[nodiscard]] HRESULT NextAudioSample(ComPtr<INSSBuffer>* sample, const BYTE** data, DWORD* frames);
  [[nodiscard]] HRESULT FillPendingAudio(LONG frames);  // reads until that many frames are pending or the stream ends
  [[nodiscard]] HRESULT DiscardAudio(LONG frames, LONG* dropped);
  void DropPendingAudio(LONG frames);
  void ClearPendingAudio();
  void AdvanceAudio(LONG frames);
  // positioning.cc
  [[nodiscard]] HRESULT PositionAudio(LONG samplePos);
  [[nodiscard]] HRESULT PositionReaders(LONG framePos, LONG t);
  [[nodiscard]] HRESULT BringAudioToVideo();
  // writing.cc
  [[nodiscard]] HRESULT WriteVideoArray(SAFEARRAY* array);

  Runtime& runtime;
  ModuleObjectCount moduleCount;  // keeps the module loaded while the object lives

  // Runtime objects, held for the object's whole life.
  ComPtr<IWMSyncReader> audioReader;
  ComPtr<IWMSyncReader> videoReader;
  ComPtr<IWMWriter> writer;
  ComPtr<IWMProfileManager> profileManager;
  ComPtr<IAudioFormatConverter> audioConverter;

  // One file's state, by lifetime; closing the file resets all three.
  OpenState openState = Closed;
  FileValues file;
  ReadingState reading;
  WritingState writing;

  // Kept from file to file. The array format is the client's (opening a file
  // replaces it with the file's).
  LONG arrayFrequency = 0, arrayChannels = 0, arrayWidth = 0, arrayHeight = 0;
  double arrayFrameRate = 0.0;
  LONG InterleavingRate = 0;
  LONG ResizingMode = 0;
  WORD indexed = 1;  // whether the video of the file opened last had a frame duration of its own

  // The system profile catalogue (a fixed table: loading allocates only the
  // texts) and the profile selected from it.
  std::array<ProfileSummary, kCatalogueSize> profileCatalogue;
  LONG catalogueCount = 0;
  LONG currentProfileNumber = 1;
  ComPtr<IWMProfile> currentProfile;
  Bstr currentProfileName;
  // The selected entry's settings, reported while no file is being read; its
  // flags say what the writer takes, not what the text claimed.
  ProfileValues selectedProfile;

  // Connection point for _IWMVFileEvents (sinks are kept, never called).
  ConnectionPoints eventsPoints{static_cast<IWMVFile*>(this), {DIID__IWMVFileEvents}};
};

}  // namespace kolvat
