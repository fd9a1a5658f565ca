#pragma once
// The synchronous reader. One reader reads one file; QueryInterface on it
// gives IWMHeaderInfo (the file's attributes) and IWMProfile (its streams)
// once it is open.
#include <vector>

#include "platform/wmf/profile.h"
#include "platform/wmf/sample_buffer.h"

namespace kolvat {

// Attribute values: QWORD 8 bytes, DWORD and BOOL 4, WORD 2, STRING UTF-16
// with its NUL, GUID 16, BINARY as stored; all little-endian. Sizes are in
// bytes, names in characters counting the NUL; both two-step (null buffer
// asks the size; ASF_E_BUFFERTOOSMALL when a given buffer is short).
struct IWMHeaderInfo : IUnknown {
  static constexpr IID iid = MakeGuid("7E11E136-43DE-4C28-9614-10B8D7D8E7A0");
  virtual HRESULT GetAttributeCount(WORD streamNumber, WORD* count) = 0;  // 0 = file level
  virtual HRESULT GetAttributeByIndex(WORD index, WORD* streamNumber, WCHAR* name, WORD* nameLength,
                                      WMT_ATTR_DATATYPE* type, BYTE* value, WORD* valueLength) = 0;
  // ASF_E_NOTFOUND when the file has no such attribute.
  virtual HRESULT GetAttributeByName(WORD* streamNumber, const WCHAR* name, WMT_ATTR_DATATYPE* type,
                                     BYTE* value, WORD* valueLength) = 0;

 protected:
  ~IWMHeaderInfo() = default;
};

struct IWMSyncReader : IUnknown {
  static constexpr IID iid = MakeGuid("F4624FE1-ED86-4727-98D5-2D6AEE89C77F");
  virtual HRESULT Open(const WCHAR* fileName) = 0;
  virtual HRESULT Close() = 0;
  // Positions every selected stream at start (100-ns units); duration 0 means
  // to the end. The next video sample is the one whose presentation covers
  // start, the next audio sample begins exactly at start.
  virtual HRESULT SetRange(QWORD start, LONGLONG duration) = 0;
  // streamNumber 0: the next sample of any selected stream. Times in 100-ns
  // units, the first sample of the file at 0. NS_E_NO_MORE_SAMPLES at the end.
  virtual HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration,
                                DWORD* flags, DWORD* outputNumber, WORD* sampleStreamNumber) = 0;
  virtual HRESULT SetStreamsSelected(WORD count, const WORD* streamNumbers,
                                     const WMT_STREAM_SELECTION* selections) = 0;
  virtual HRESULT GetStreamSelected(WORD streamNumber, WMT_STREAM_SELECTION* selection) = 0;
  // TRUE: samples as stored (compressed); FALSE: decoded.
  virtual HRESULT SetReadStreamSamples(WORD streamNumber, BOOL compressed) = 0;
  virtual HRESULT GetReadStreamSamples(WORD streamNumber, BOOL* compressed) = 0;
  virtual HRESULT GetOutputCount(DWORD* count) = 0;
  virtual HRESULT GetOutputProps(DWORD output, IWMOutputMediaProps** props) = 0;
  virtual HRESULT SetOutputProps(DWORD output, IWMOutputMediaProps* props) = 0;
  virtual HRESULT GetOutputFormatCount(DWORD output, DWORD* count) = 0;
  virtual HRESULT GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) = 0;
  virtual HRESULT GetOutputNumberForStream(WORD streamNumber, DWORD* output) = 0;
  virtual HRESULT GetStreamNumberForOutput(DWORD output, WORD* streamNumber) = 0;
  virtual HRESULT GetMaxOutputSampleSize(DWORD output, DWORD* size) = 0;
  virtual HRESULT GetMaxStreamSampleSize(WORD streamNumber, DWORD* size) = 0;

 protected:
  ~IWMSyncReader() = default;
};

// A reader that can open a file beside another reader of the same runtime:
// when `opened` has that very file open (the same name, and on disk the same
// file, length and times as when it opened it), the reader takes what that
// reader's open learned by decoding the start of the file (where each
// stream's clock starts, which sound's time stamps do not follow its count,
// where the samples end) instead of decoding it again; otherwise, and for
// any other reader, it opens the file as Open does. Either way the reader
// is as Open leaves it.
struct IWMSyncReaderBeside : IUnknown {
  static constexpr IID iid = MakeGuid("B386DC05-BC34-4C22-A499-7D42883E7D31");
  virtual HRESULT OpenBeside(const WCHAR* fileName, IWMSyncReader* opened) = 0;

 protected:
  ~IWMSyncReaderBeside() = default;
};

// What a reader found of the file it opened, handed up as one value.
struct ReaderFileFacts {
  // 100-ns units: how long the file plays, the header's length unless the
  // packets show it to be wrong (a cut or damaged file).
  QWORD duration = 0;
  bool hasAudio = false, hasVideo = false;  // an output of that medium decodes
  // Of the first video output: its frame duration (100-ns units), measured
  // on the pictures' times when the file declares none (0 when not even
  // they tell), and where its last picture ends on the file's clock (0 when
  // no picture is found).
  LONGLONG frameDuration = 0;
  bool frameDurationDeclared = false;
  QWORD lastPictureEnd = 0;
};

// Facts about an open file that its header does not hold, found by the
// reader from the packets.
struct IWMReaderFacts : IUnknown {
  static constexpr IID iid = MakeGuid("5C0E7A52-9B1D-4F3A-8E25-61D4A0C3B7F9");
  // The first call reads the first video output's packets where the file
  // does not say (without decoding them), sets a measured frame duration
  // on that output, and leaves the reader at the start with the streams
  // selected as they were; later calls answer from what it found.
  virtual HRESULT GetFileFacts(ReaderFileFacts* facts) = 0;
  // The presentation times (100-ns units on the file's clock, in order) of
  // the stream's key frames. The first call walks the stream's packets
  // (without decoding them); later calls answer from what it found.
  virtual HRESULT GetKeyFrameTimes(WORD streamNumber, std::vector<QWORD>* times) = 0;
  // Where a read from the start of the (selected, decoded) sound stream ends:
  // 100-ns units on the file's clock, found by decoding the file's last
  // seconds beside this reader (its position stays as it is); the first
  // call for a stream and output format pays for that, later ones do not.
  virtual HRESULT GetSoundEnd(WORD streamNumber, QWORD* end) = 0;

 protected:
  ~IWMReaderFacts() = default;
};

}  // namespace kolvat
