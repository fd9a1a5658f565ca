// Which members are allowed in which state: one table of member x state ->
// outcome, each case on a fresh object brought into that state.
#include <gtest/gtest.h>

#include <functional>

#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "support/paths.h"
#include "support/scripted_writer.h"

namespace kolvat::test {
namespace {

constexpr LONG kW = 8, kH = 4;

// The values index kStateNames and Row::outcome, so the order Closed, Reading, Writing has to be
// the same in all three.
enum State { kClosed, kReading, kWriting };
const char* const kStateNames[] = {"Closed", "Reading", "Writing"};

// Sound and pictures both last 400 ms: ten blocks and ten frames of 400000 units of 100 ns.
// Seek(120), SeekToFrame(3) and SeekToSample(4410), which is 100 ms at 44.1 kHz, therefore land
// inside the file.
std::shared_ptr<ScriptedFile> AudioVideoFile() {
  auto file = ScriptedVideoFile(kW, kH, 10, 400000, 400000, /*audio=*/true);
  ScriptedStream& audio = file->streams[0];
  for (int k = 0; k < 10; ++k) {  // 40 ms blocks of stereo 44.1 kHz
    ScriptedSample s;
    s.time = k * 400000ull;
    s.duration = 400000;
    // 44100 x 0.04 = 1764 samples a block, each of 4 bytes for two 16-bit channels. The fill value
    // k tells the blocks apart.
    s.bytes.assign(1764 * 4, static_cast<BYTE>(k));
    audio.samples.push_back(std::move(s));
  }
  return file;
}

// Members are destroyed in reverse order of declaration, so f is released before the writer and
// the runtime it was made with.
struct Rig {
  ScriptedRuntime runtime;
  ComPtr<ScriptedWriter> writer = MakeCom<ScriptedWriter>();
  ComPtr<WMVFile> f;
  SAFEARRAY* video = CreateVideoArray(kW, kH);
  SAFEARRAY* audio = SafeArrayCreateVector(VT_I2, 0, 200);
  std::string dir = TempDir("state-table");

  // The scripted file and writer are there in every state, since the OpenFile and CreateFile rows
  // must succeed from Closed. The checks are EXPECT because the ASSERT macros return from the
  // function and do not compile in a constructor.
  explicit Rig(State state) {
    runtime.AddFile(AudioVideoFile());
    runtime.writer = writer;
    f = MakeWMVFile(runtime);
    if (state == kReading) {
      EXPECT_EQ(f->OpenFile(Bstr("in.wmv").Get()), S_OK);
    }
    if (state == kWriting) {
      // Profile and array format come before CreateFile: once writing, SetVideoArrayFormat answers
      // InvalidOperation, as its row in the table shows.
      EXPECT_EQ(f->SetWMVProfileNum(1), S_OK);
      EXPECT_EQ(f->SetVideoArrayFormat(kW, kH, 25.0), S_OK);
      EXPECT_EQ(f->CreateFile(Bstr(dir + "/out.wmv").Get()), S_OK);
    }
    TakeErrorText();
  }
  ~Rig() {
    SafeArrayDestroy(video);
    SafeArrayDestroy(audio);
  }
};

std::string Name(HRESULT hr) {
  // The cast makes the signed HRESULT comparable with labels above 0x7FFFFFFF. Only exactly 0 is
  // "ok"; another success code such as S_FALSE comes out as 00000001 and fails the row.
  switch (static_cast<std::uint32_t>(hr)) {
    case 0: return "ok";
    case 0x80040307: return "InvalidOperation";
    case 0x80040308: return "InvalidArgument";
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(hr));
      return buf;
    }
  }
}

// The outcome of handing out an array: "ok:empty" or "ok:data".
std::string ArrayOutcome(HRESULT hr, SAFEARRAY* a) {
  std::string out = Name(hr);
  // The suffix is added on success only, so a refused call reads as the bare code name. The array
  // belongs to this function, which destroys it before returning.
  if (SUCCEEDED(hr)) out += SafeArrayElementCount(a) ? ":data" : ":empty";
  SafeArrayDestroy(a);
  return out;
}

// The call returns its outcome as text, and outcome[state] is the text expected; nullptr leaves
// that state out of the test.
struct Row {
  const char* member;
  std::function<std::string(Rig&)> call;
  const char* outcome[3];  // Closed, Reading, Writing
};

const Row kTable[] = {
    {"OpenFile", [](Rig& r) { return Name(r.f->OpenFile(Bstr("in.wmv").Get())); },
     {"ok", "InvalidOperation", "InvalidOperation"}},
    {"CreateFile",
     [](Rig& r) {
       // A Closed rig has no profile or format yet, so both are set here. Their results are
       // dropped because SetVideoArrayFormat is itself refused while Writing; the row judges
       // CreateFile alone.
       r.f->SetWMVProfileNum(1);
       r.f->SetVideoArrayFormat(kW, kH, 25.0);
       return Name(r.f->CreateFile(Bstr(r.dir + "/again.wmv").Get()));
     },
     {"ok", "InvalidOperation", "InvalidOperation"}},
    {"CloseFile", [](Rig& r) { return Name(r.f->CloseFile()); }, {"ok", "ok", "ok"}},
    {"ReadAudio",
     [](Rig& r) {
       SAFEARRAY* a = nullptr;
       HRESULT hr = r.f->ReadAudio(100, &a);
       return ArrayOutcome(hr, a);
     },
     {"ok:empty", "ok:data", "ok:empty"}},
    {"ReadVideo",
     [](Rig& r) {
       SAFEARRAY* a = nullptr;
       HRESULT hr = r.f->ReadVideo(&a);
       return ArrayOutcome(hr, a);
     },
     {"ok:empty", "ok:data", "ok:empty"}},
    {"ReadVideoFast",
     [](Rig& r) {
       VARIANT_BOOL ok = VARIANT_FALSE;
       // The BYTE pointer carries the SAFEARRAY descriptor, not the pixel data. The array has the
       // size of the scripted pictures, so a frame fits.
       HRESULT hr = r.f->ReadVideoFast(reinterpret_cast<BYTE*>(r.video), &ok);
       return Name(hr) + (ok ? ":true" : ":false");
     },
     {"ok:false", "ok:true", "ok:false"}},
    {"WriteAudio", [](Rig& r) { return Name(r.f->WriteAudio(&r.audio)); },
     {"InvalidOperation", "InvalidOperation", "ok"}},
    {"WriteVideo", [](Rig& r) { return Name(r.f->WriteVideo(&r.video)); },
     {"InvalidOperation", "InvalidOperation", "ok"}},
    {"WriteVideoFast", [](Rig& r) { return Name(r.f->WriteVideoFast(reinterpret_cast<BYTE*>(r.video))); },
     {"InvalidOperation", "InvalidOperation", "ok"}},
    {"Seek", [](Rig& r) { return Name(r.f->Seek(120)); }, {"InvalidOperation", "ok", "InvalidOperation"}},
    {"SeekToFrame", [](Rig& r) { return Name(r.f->SeekToFrame(3)); }, {"InvalidOperation", "ok", "InvalidOperation"}},
    {"SeekToSample", [](Rig& r) { return Name(r.f->SeekToSample(4410)); },
     {"InvalidOperation", "ok", "InvalidOperation"}},
    {"SetAudioArrayFormat", [](Rig& r) { return Name(r.f->SetAudioArrayFormat(22050, 1)); },
     {"ok", "ok", "InvalidOperation"}},
    {"SetVideoArrayFormat", [](Rig& r) { return Name(r.f->SetVideoArrayFormat(16, 8, 25.0)); },
     {"ok", "ok", "InvalidOperation"}},
    {"SetVideoArrayFormat after a frame",
     [](Rig& r) {
       SAFEARRAY* a = nullptr;
       // The first frame handed out fixes the array format, so while Reading the next call is
       // refused, unlike in the row above. While Closed no frame comes, and setting stays allowed.
       r.f->ReadVideo(&a);
       SafeArrayDestroy(a);
       return Name(r.f->SetVideoArrayFormat(16, 8, 25.0));
     },
     {"ok", "InvalidOperation", "InvalidOperation"}},
    {"SkipVideo", [](Rig& r) { return Name(r.f->SkipVideo(2)); }, {"ok", "ok", "ok"}},
    {"SkipVideo negative", [](Rig& r) { return Name(r.f->SkipVideo(-1)); },
     {"InvalidOperation", "InvalidOperation", "InvalidOperation"}},
    {"SkipAudio", [](Rig& r) { return Name(r.f->SkipAudio(100)); }, {"ok", "ok", "ok"}},
    {"IsWMVFile",
     [](Rig& r) {
       VARIANT_BOOL v = 0;
       HRESULT hr = r.f->IsWMVFile(Bstr(FixturePath("mf-v-320x240-15.wmv")).Get(), &v);
       return Name(hr) + (v ? ":true" : ":false");
     },
     {"ok:true", "ok:true", "ok:true"}},
    {"IsWMVFileIndexed",
     [](Rig& r) {
       VARIANT_BOOL v = 0;
       // Only the result code is compared; the flag is not part of the outcome.
       return Name(r.f->IsWMVFileIndexed(&v));
     },
     {"ok", "ok", "ok"}},
    {"videoFramesCount", [](Rig& r) { return std::to_string(GetLong(r.f.Get(), &WMVFile::get_videoFramesCount)); },
     {"0", "10", "0"}},
    {"GetKeyFrameCount", [](Rig& r) { return std::to_string(GetLong(r.f.Get(), &WMVFile::GetKeyFrameCount)); },
     {"0", "10", "0"}},
    {"videoWidth (file's while reading)",
     [](Rig& r) { return std::to_string(GetLong(r.f.Get(), &WMVFile::get_videoWidth)); },
     {nullptr, "8", nullptr}},
};

TEST(WMVFileStates, EachMemberDoesWhatItsStateAllows) {
  for (const Row& row : kTable) {
    for (State state : {kClosed, kReading, kWriting}) {
      if (!row.outcome[state]) continue;
      SCOPED_TRACE(std::string(row.member) + " while " + kStateNames[state]);
      Rig rig(state);
      EXPECT_EQ(row.call(rig), row.outcome[state]);
    }
  }
}

}  // namespace
}  // namespace kolvat::test
