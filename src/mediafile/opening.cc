// Opening a file for reading, closing it, and probing files.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "errors/error_codes.h"
#include "mediafile/frame_timing.h"
#include "mediafile/time_math.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "platform/wmf/asf/asf_format.h"
#include "platform/wmf/file_errors.h"
#include "platform/wmf/media_type_builders.h"

namespace kolvat {

namespace {

bool NameIs(const std::u16string& name, std::u16string_view wanted) {
  return std::u16string_view(name.c_str()) == wanted;  // up to the NUL the runtime wrote
}

std::uint64_t ReadLe(const std::vector<BYTE>& v, size_t bytes) {
  std::uint64_t x = 0;
  for (size_t i = 0; i < bytes && i < v.size(); ++i) x |= std::uint64_t{v[i]} << (8 * i);
  return x;
}

}  // namespace

HRESULT WMVFile::OpenFile(BSTR fileName) {
  if (openState != Closed) return ReportError(ErrInvalidOperation);
  HRESULT cause = S_OK;
  if (const LONG code = OpenForReading(fileName ? fileName : u"", &cause); code != 0) {
    // Undo the partial open so that the next OpenFile starts afresh; the
    // selected profile stays selected, with its number.
    CloseReaders();
    DropFile();
    return ReportError(code, cause);
  }
  openState = Reading;
  return S_OK;
}

LONG WMVFile::OpenForReading(const WCHAR* name, HRESULT* cause) {
  auto failed = [cause](HRESULT hr) { return FAILED(*cause = hr); };
  // Both readers on the same file; the second, where the runtime can, takes
  // what the first learned of the file's clock rather than decoding its
  // start again.
  if (failed(audioReader->Open(name))) return ErrFileFormat;
  ComPtr<IWMSyncReaderBeside> beside;
  if (failed(SUCCEEDED(videoReader.As(&beside)) ? beside->OpenBeside(name, audioReader.Get())
                                                : videoReader->Open(name)))
    return ErrFileFormat;
  // What the runtime found of the file, where it tells; else what the
  // header's attributes say.
  ComPtr<IWMReaderFacts> factsSeam;
  ReaderFileFacts facts;
  const bool told = SUCCEEDED(videoReader.As(&factsSeam));
  if (told && failed(factsSeam->GetFileFacts(&facts))) return ErrFileFormat;
  QWORD duration = facts.duration;
  if (told) {
    file.hasAudio = facts.hasAudio ? VARIANT_TRUE : VARIANT_FALSE;
    file.hasVideo = facts.hasVideo ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (failed(ReadHeaderAttributes(&duration))) {
    return ErrFileFormat;
  }
  if (failed(ReadStreamBitrates())) return ErrFileFormat;

  // A medium the header announces but the reader has no output for is read
  // as absent.
  if (file.hasAudio) {
    if (failed(SelectOutput(audioReader.Get(), WMMEDIATYPE_Audio, &reading.audioStreamNumber, &reading.audioMediaType)))
      return ErrFileFormat;
    if (reading.audioMediaType.Empty()) {
      file.hasAudio = VARIANT_FALSE;
    } else {
      const WAVEFORMATEX* wf = reading.audioMediaType.FormatAs<WAVEFORMATEX>();
      if (!wf || wf->nChannels == 0 || wf->nSamplesPerSec == 0) return ErrFileFormat;
      file.audioFormat = *wf;
      file.audioDuration = ClampToLong(duration / 10000);
      file.audioSamplesCount = MulDiv(file.audioDuration, static_cast<LONG>(file.audioFormat.nSamplesPerSec), 1000);
      // The count is what a read from the start hands out, where the
      // runtime can tell: a decoder's start-up and the silence before late
      // sound make it differ from the duration's. Finding it decodes the
      // file's last seconds, so that waits until someone asks.
      file.audioSamplesCountPending = true;
    }
  }
  if (file.hasVideo) {
    if (failed(SelectOutput(videoReader.Get(), WMMEDIATYPE_Video, &reading.videoStreamNumber, &reading.videoMediaType)))
      return ErrFileFormat;
    if (reading.videoMediaType.Empty()) {
      file.hasVideo = VARIANT_FALSE;
    } else {
      // A frame duration the file does not declare the runtime measured.
      if (told) indexed = facts.frameDurationDeclared ? 1 : 0;
      const VIDEOINFOHEADER* vih = reading.videoMediaType.FormatAs<VIDEOINFOHEADER>();
      if (!vih || vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biHeight <= 0) return ErrFileFormat;
      if (vih->bmiHeader.biWidth > kMaxVideoSide || vih->bmiHeader.biHeight > kMaxVideoSide) return ErrFileFormat;
      // A frame duration that could not be measured (a second sample at
      // time 0) leaves the file without a usable frame rate.
      if (vih->AvgTimePerFrame <= 0) return ErrFileFormat;
      file.videoFormat = vih->bmiHeader;
      const auto frameTime = static_cast<std::uint64_t>(vih->AvgTimePerFrame);
      file.videoFrameRate = 10000000.0 / static_cast<double>(frameTime);
      file.videoDuration = ClampToLong(duration / 10000);
      // The frames reading hands out: up to the end of the last picture
      // (the declared duration may stop at its start, or run on past it
      // with the sound); by the declared duration when that is not known.
      const std::uint64_t lastEndMs = facts.lastPictureEnd / 10000;
      file.videoFramesCount = lastEndMs
                                  ? FramesBeforeEnd(file.videoFrameRate, lastEndMs)
                                  : TruncFrameTime(static_cast<double>(duration) / static_cast<double>(frameTime));
    }
  }

  if (failed(PrepareReading())) return ErrMemory;
  // The original platform opened a video compressor here for files without
  // an index. No frame ever passes through it and its results are not
  // checked, so nothing stands for it.
  return 0;
}

void WMVFile::SettleAudioSamplesCount() {
  if (!file.audioSamplesCountPending) return;
  file.audioSamplesCountPending = false;
  QWORD end = 0;
  ComPtr<IWMReaderFacts> facts;
  if (SUCCEEDED(audioReader.As(&facts)) && SUCCEEDED(facts->GetSoundEnd(reading.audioStreamNumber, &end)) && end > 0) {
    const QWORD rate = file.audioFormat.nSamplesPerSec;
    file.audioSamplesCount = ClampToLong(end / 10000000 * rate + ((end % 10000000) * rate + 5000000) / 10000000);
  }
}

// "Duration", "HasAudio" and "HasVideo" of the file level; other attributes
// and attributes of other types are ignored.
HRESULT WMVFile::ReadHeaderAttributes(QWORD* duration) {
  ComPtr<IWMHeaderInfo> header;
  if (HRESULT hr = videoReader.As(&header); FAILED(hr)) return hr;
  WORD count = 0;
  if (HRESULT hr = header->GetAttributeCount(0, &count); FAILED(hr)) return hr;
  std::u16string name;
  std::vector<BYTE> value;
  for (WORD i = 0; i < count; ++i) {
    WORD stream = 0, nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type{};
    if (HRESULT hr = header->GetAttributeByIndex(i, &stream, nullptr, &nameLength, &type, nullptr, &valueLength);
        FAILED(hr))
      return hr;
    try {
      name.assign(nameLength, u'\0');
      value.assign(valueLength, 0);
    } catch (const std::bad_alloc&) {
      break;  // the attributes read so far stand
    }
    if (HRESULT hr = header->GetAttributeByIndex(i, &stream, name.data(), &nameLength, &type, value.data(),
                                                 &valueLength);
        FAILED(hr))
      return hr;
    if (NameIs(name, u"Duration") && type == WMT_TYPE_QWORD && valueLength >= 8)
      *duration = ReadLe(value, 8);
    else if (NameIs(name, u"HasAudio") && type == WMT_TYPE_BOOL && valueLength >= 4)
      file.hasAudio = ReadLe(value, 4) ? VARIANT_TRUE : VARIANT_FALSE;
    else if (NameIs(name, u"HasVideo") && type == WMT_TYPE_BOOL && valueLength >= 4)
      file.hasVideo = ReadLe(value, 4) ? VARIANT_TRUE : VARIANT_FALSE;
  }
  return S_OK;
}

// The bit rate of each medium from the stream list (the last stream of a type counts).
HRESULT WMVFile::ReadStreamBitrates() {
  ComPtr<IWMProfile> profile;
  if (HRESULT hr = videoReader.As(&profile); FAILED(hr)) return hr;
  DWORD streams = 0;
  if (HRESULT hr = profile->GetStreamCount(&streams); FAILED(hr)) return hr;
  for (DWORD i = 0; i < streams; ++i) {
    ComPtr<IWMStreamConfig> config;
    WORD number = 0;
    GUID type{};
    DWORD bitrate = 0;
    HRESULT hr = profile->GetStream(i, config.Put());
    if (SUCCEEDED(hr)) hr = config->GetStreamNumber(&number);
    if (SUCCEEDED(hr)) hr = config->GetStreamType(&type);
    if (SUCCEEDED(hr)) hr = config->GetBitrate(&bitrate);
    if (FAILED(hr)) return hr;
    if (type == WMMEDIATYPE_Audio) file.audioBitrate = ClampToLong(bitrate);
    if (type == WMMEDIATYPE_Video) file.videoBitrate = ClampToLong(bitrate);
  }
  return S_OK;
}

HRESULT WMVFile::SelectOutput(IWMSyncReader* reader, REFGUID majorType, WORD* streamNumber,
                              MediaTypeBuffer* mediaType) {
  *mediaType = MediaTypeBuffer();
  DWORD outputs = 0;
  if (HRESULT hr = reader->GetOutputCount(&outputs); FAILED(hr)) return hr;
  ComPtr<IWMOutputMediaProps> props;
  DWORD output = 0;
  std::vector<WORD> others;  // the streams of the other outputs
  for (DWORD i = 0; i < outputs; ++i) {
    ComPtr<IWMOutputMediaProps> candidate;
    GUID type{};
    WORD number = 0;
    if (HRESULT hr = reader->GetOutputProps(i, candidate.Put()); FAILED(hr)) return hr;
    if (HRESULT hr = candidate->GetType(&type); FAILED(hr)) return hr;
    if (HRESULT hr = reader->GetStreamNumberForOutput(i, &number); FAILED(hr)) return hr;
    if (type != majorType || props) {
      others.push_back(number);
      continue;
    }
    *streamNumber = number;
    if (HRESULT hr = CopyMediaType(candidate.Get(), mediaType); FAILED(hr)) return hr;
    props = candidate;
    output = i;
  }
  if (!props) return S_OK;

  // This reader delivers one medium only: the other streams are switched off
  // so that nothing is decoded for them.
  std::vector<WORD> numbers{*streamNumber};
  std::vector<WMT_STREAM_SELECTION> selections{WMT_ON};
  for (WORD n : others) {
    if (n == *streamNumber) continue;
    numbers.push_back(n);
    selections.push_back(WMT_OFF);
  }
  if (HRESULT hr = reader->SetStreamsSelected(static_cast<WORD>(numbers.size()), numbers.data(), selections.data());
      FAILED(hr))
    return hr;

  if (majorType == WMMEDIATYPE_Video) {
    indexed = 1;
    VIDEOINFOHEADER* vih = mediaType->FormatAs<VIDEOINFOHEADER>();
    if (vih && vih->AvgTimePerFrame <= 0) {
      // No frame duration in the format, and a runtime that does not
      // measure one: the second sample's time.
      indexed = 0;
      if (HRESULT hr = reader->SetReadStreamSamples(*streamNumber, TRUE); FAILED(hr)) return hr;
      QWORD times[2] = {};
      for (int n = 0; n < 2;) {
        ComPtr<INSSBuffer> sample;
        QWORD time = 0;
        WORD stream = 0;
        const HRESULT hr = reader->GetNextSample(*streamNumber, sample.Put(), &time, nullptr, nullptr, nullptr, &stream);
        if (hr == NS_E_NO_MORE_SAMPLES) break;
        if (FAILED(hr)) return hr;
        if (stream == *streamNumber) times[n++] = time;
      }
      vih->AvgTimePerFrame = static_cast<LONGLONG>(times[1]);
      if (HRESULT hr = props->SetMediaType(mediaType->Get()); FAILED(hr)) return hr;
      if (HRESULT hr = reader->SetOutputProps(output, props.Get()); FAILED(hr)) return hr;
    }
  }
  props.Reset();
  if (HRESULT hr = reader->SetRange(0, 0); FAILED(hr)) return hr;
  return reader->SetReadStreamSamples(*streamNumber, FALSE);
}

HRESULT WMVFile::PrepareReading() {
  const LONG w = file.hasVideo ? file.videoFormat.biWidth : 0;
  const LONG h = file.hasVideo ? file.videoFormat.biHeight : 0;
  arrayWidth = w;
  arrayHeight = h;
  arrayFrameRate = file.videoFrameRate;
  reading.outputFrameCount = 0;
  // The runtime delivers bitmap rows padded to 4 bytes.
  reading.decodedImage.Attach(nullptr, w, h, 24).AlignRows4();
  DibImage full;
  full.Attach(nullptr, w, h, 32);
  try {
    reading.fullImagePixels.assign(static_cast<size_t>(full.imageSize), 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  reading.fullImage = full;
  reading.fullImage.bits = reading.fullImagePixels.data();
  if (HRESULT hr = RebuildVideoArrays(); FAILED(hr)) return hr;
  arrayFrequency = static_cast<LONG>(file.audioFormat.nSamplesPerSec);
  arrayChannels = file.audioFormat.nChannels;
  reading.pendingSamples.clear();
  reading.pendingSampleCount = 0;
  return S_OK;
}

// The readers' results are not checked: the file is given up either way.
void WMVFile::CloseReaders() {
  (void)audioReader->Close();
  (void)videoReader->Close();
}

HRESULT WMVFile::CloseFile() {
  switch (openState) {
    case Reading:
      CloseReaders();
      break;
    case Writing:
      if (HRESULT hr = writer->EndWriting(); FAILED(hr)) {
        // A writer with nothing left to finish (its file failed for good, as
        // the call before reported) still fails the call, but frees the object.
        if (hr == NS_E_INVALID_REQUEST) ResetState();
        return ReportError(ErrFileAccess, hr);
      }
      break;
    default:
      return S_OK;
  }
  ResetState();
  return S_OK;
}

HRESULT WMVFile::IsWMVFile(BSTR fileName, VARIANT_BOOL* Result) {
  if (!Result) return E_POINTER;
  std::FILE* f = std::fopen(BstrToUtf8(fileName).c_str(), "rb");
  if (!f) return ReportError(ErrFileAccess, errno == ENOENT || errno == ENOTDIR ? E_FILE_NOT_FOUND : HrFromErrno(errno, NS_E_FILE_OPEN_FAILED));
  std::array<unsigned char, 16> head{};
  const size_t got = std::fread(head.data(), 1, head.size(), f);
  std::fclose(f);
  *Result = asf::HasSignature(head.data(), got) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT WMVFile::IsWMVFileIndexed(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = indexed ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace kolvat
