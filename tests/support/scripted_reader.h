#pragma once
// A scripted synchronous reader: plays back a file described by the test
// (header attributes, streams with their output types and bit rates, and a
// list of samples per stream) and records the calls the component makes.
//
// One ScriptedFile can back several readers (the component opens every file
// on two); each reader keeps its own read positions and call log.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wmf/reader.h"

namespace kolvat::test {

struct ScriptedSample {
  QWORD time = 0;      // 100-ns units
  QWORD duration = 0;  // 100-ns units
  std::vector<BYTE> bytes;
  DWORD flags = WM_SF_CLEANPOINT;
  HRESULT result = S_OK;        // a failure returned by GetNextSample in place of this sample
  HRESULT bufferResult = S_OK;  // a failure returned by the buffer's GetBufferAndLength
};

struct ScriptedStream {
  WORD number = 0;
  GUID type{};             // WMMEDIATYPE_Video, WMMEDIATYPE_Audio...
  DWORD bitrate = 0;
  MediaTypeBuffer output;  // the output's media type (decoded)
  std::vector<ScriptedSample> samples;     // decoded
  std::vector<ScriptedSample> compressed;  // as stored; empty: the same times as `samples`, no bytes
};

struct ScriptedAttribute {
  std::u16string name;
  WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
  std::vector<BYTE> value;
};

struct ScriptedFile {
  std::vector<ScriptedAttribute> attributes;  // file level
  std::vector<ScriptedStream> streams;        // one output per stream, in this order
  // Failures to inject, by method name ("Open", "GetOutputCount", "SetRange"...);
  // every call of that method fails with the HRESULT.
  std::map<std::string, HRESULT> failures;

  // Builders.
  ScriptedFile& Duration(QWORD hundredNs);
  ScriptedFile& Bool(const std::u16string& name, bool value);
  ScriptedFile& Attribute(const std::u16string& name, WMT_ATTR_DATATYPE type, std::vector<BYTE> value);
  // A stream decoding to bottom-up 24-bit RGB (rows padded to 4 bytes).
  ScriptedStream& AddVideo(WORD number, LONG width, LONG height, LONGLONG avgTimePerFrame, DWORD bitrate = 0);
  // A stream decoding to 16-bit PCM.
  ScriptedStream& AddAudio(WORD number, DWORD rate, WORD channels, DWORD bitrate = 0);
  ScriptedStream* Find(WORD number);
};

// Bytes of a W x H 24-bit frame with 4-byte rows, filled with one colour.
std::vector<BYTE> SolidFrame(LONG width, LONG height, BYTE blue, BYTE green, BYTE red);
// A frame whose every pixel differs with its position and with `seed`.
std::vector<BYTE> PatternFrame(LONG width, LONG height, int seed);
// `count` video samples at a fixed frame time (stored on whole milliseconds),
// sample k a PatternFrame with seed k.
void AddFrames(ScriptedStream& stream, LONG width, LONG height, int count, QWORD frameTime, QWORD firstTime = 0);

class ScriptedReader final : public ComImpl<IWMSyncReader, IWMHeaderInfo, IWMProfile> {
 public:
  explicit ScriptedReader(std::shared_ptr<ScriptedFile> file) : scriptedFile(std::move(file)) {}

  // Every call as "Name(args)", e.g. "SetRange(0,0)", "SetReadStreamSamples(2,1)",
  // "SetStreamsSelected(2:2)", "GetNextSample(2)", "SetOutputProps(0)".
  const std::vector<std::string>& Calls() const { return calls; }
  int CountCalls(const std::string& prefix) const;
  void ClearCalls() { calls.clear(); }
  int BufferAccesses() const { return bufferAccesses; }  // GetBufferAndLength calls
  // Samples handed out so far, compressed or decoded.
  int Delivered(bool compressed) const { return compressed ? compressedDelivered : decodedDelivered; }
  bool IsOpen() const { return open; }
  const std::u16string& OpenedName() const { return openedName; }
  // The output's current media type (as changed by SetOutputProps).
  const MediaTypeBuffer& OutputType(DWORD output) const { return outputs.at(output); }

  // IWMSyncReader
  HRESULT Open(const WCHAR* fileName) override;
  HRESULT Close() override;
  HRESULT SetRange(QWORD start, LONGLONG duration) override;
  HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration,
                        DWORD* flags, DWORD* outputNumber, WORD* sampleStreamNumber) override;
  HRESULT SetStreamsSelected(WORD count, const WORD* streamNumbers,
                             const WMT_STREAM_SELECTION* selections) override;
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

  // IWMHeaderInfo
  HRESULT GetAttributeCount(WORD streamNumber, WORD* count) override;
  HRESULT GetAttributeByIndex(WORD index, WORD* streamNumber, WCHAR* name, WORD* nameLength,
                              WMT_ATTR_DATATYPE* type, BYTE* value, WORD* valueLength) override;
  HRESULT GetAttributeByName(WORD* streamNumber, const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                             WORD* valueLength) override;

  // IWMProfile (the streams; the rest is not needed by readers)
  HRESULT GetVersion(WMT_VERSION* version) override;
  HRESULT GetName(WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT SetName(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetDescription(WCHAR*, DWORD*) override { return E_NOTIMPL; }
  HRESULT SetDescription(const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetStreamCount(DWORD* count) override;
  HRESULT GetStream(DWORD index, IWMStreamConfig** stream) override;
  HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** stream) override;
  HRESULT RemoveStream(IWMStreamConfig*) override { return E_NOTIMPL; }
  HRESULT RemoveStreamByNumber(WORD) override { return E_NOTIMPL; }
  HRESULT AddStream(IWMStreamConfig*) override { return E_NOTIMPL; }
  HRESULT ReconfigStream(IWMStreamConfig*) override { return E_NOTIMPL; }
  HRESULT CreateNewStream(REFGUID, IWMStreamConfig**) override { return E_NOTIMPL; }

 private:
  struct Cursor {
    size_t next = 0;
    bool compressed = false;
    WMT_STREAM_SELECTION selection = WMT_ON;
  };
  // Records the call and answers an injected failure of that method, if any.
  HRESULT Enter(const char* method, const std::string& args = "");
  const std::vector<ScriptedSample>& SamplesOf(const ScriptedStream& s, bool compressed) const;

  std::shared_ptr<ScriptedFile> scriptedFile;
  std::vector<std::string> calls;
  std::vector<MediaTypeBuffer> outputs;
  std::map<WORD, Cursor> cursors;
  std::map<WORD, std::vector<ScriptedSample>> derivedCompressed;
  bool open = false;
  std::u16string openedName;
  int bufferAccesses = 0;
  int compressedDelivered = 0, decodedDelivered = 0;
  friend class ScriptedBuffer;
};

}  // namespace kolvat::test
