// Arrays handed in by clients that are not what the members expect. What can
// be checked is checked: a live descriptor made by SafeArrayCreate, its
// element type, its shape and a data block that holds what its bounds say
// (a descriptor whose bounds were enlarged after it was made no longer
// counts as live). A descriptor forged from scratch with a copied signature
// cannot be told from a real one; that stays the caller's responsibility.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "robustness/robustness_util.h"

namespace kolvat::test {
namespace {

struct ArrayCase {
  std::string label;
  std::function<SAFEARRAY*(LONG w, LONG h)> make;  // may give null
  HRESULT readFast;                                 // ReadVideoFast
  HRESULT writeVideo;                               // WriteVideo and WriteVideoFast
};

SAFEARRAY* Make3(VARTYPE vt, ULONG a, ULONG b, ULONG c) {
  SAFEARRAYBOUND bounds[3] = {{a, 0}, {b, 0}, {c, 0}};
  return SafeArrayCreate(vt, 3, bounds);
}

// A real 4 x 1 x 1 array whose bounds were then rewritten to claim w x h.
SAFEARRAY* Enlarged(LONG w, LONG h) {
  SAFEARRAY* a = Make3(VT_UI1, 4, 1, 1);
  a->rgsabound[1].cElements = static_cast<ULONG>(w);
  a->rgsabound[2].cElements = static_cast<ULONG>(h);
  return a;
}

std::vector<ArrayCase> VideoArrayCases() {
  return {
      {"null", [](LONG, LONG) { return nullptr; }, kInvalidArgument, kInvalidArgument},
      {"the right array", [](LONG w, LONG h) { return CreateVideoArray(w, h); }, S_OK, S_OK},
      {"16-bit elements", [](LONG w, LONG h) { return Make3(VT_I2, 4, w, h); }, kInvalidArgument, kInvalidArgument},
      // A byte block large enough is filled whatever its shape; writing wants the shape.
      {"one dimension", [](LONG w, LONG h) { return SafeArrayCreateVector(VT_UI1, 0, 4 * w * h); }, S_OK,
       kInvalidArgument},
      {"three components", [](LONG w, LONG h) { return Make3(VT_UI1, 3, w, h); }, kInvalidArgument,
       kInvalidArgument},
      {"zero size", [](LONG, LONG) { return Make3(VT_UI1, 4, 0, 0); }, kInvalidArgument, kInvalidArgument},
      {"one row short", [](LONG w, LONG h) { return CreateVideoArray(w, h - 1); }, kInvalidArgument, S_OK},
      {"bounds enlarged after creation", Enlarged, kInvalidArgument, kInvalidArgument},
      {"destroyed", [](LONG w, LONG h) {
         // Memory the allocator still holds, with the signature gone.
         static SAFEARRAY stale;
         SAFEARRAY* a = CreateVideoArray(w, h);
         stale = *a;
         SafeArrayDestroy(a);
         stale.magic = 0;
         return &stale;
       },
       kInvalidArgument, kInvalidArgument},
  };
}

// Frees arrays whose bounds were tampered with too; ignores the stale one.
void Release(SAFEARRAY* a) { SafeArrayDestroy(a); }

TEST(BadArrays, ReadVideoFast) {
  ComPtr<WMVFile> file = NewWMVFile();
  for (const ArrayCase& c : VideoArrayCases()) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(file->OpenFile(Bstr(GoodMedia()).Get()), S_OK);
    LONG w = 0, h = 0;
    file->get_videoWidth(&w);
    file->get_videoHeight(&h);
    SAFEARRAY* a = c.make(w, h);
    VARIANT_BOOL got = VARIANT_TRUE;
    ExpectResult(file->ReadVideoFast(reinterpret_cast<BYTE*>(a), &got), c.readFast, "Invalid argument.");
    EXPECT_EQ(got, SUCCEEDED(c.readFast) ? VARIANT_TRUE : VARIANT_FALSE);
    Release(a);
    // The refused call consumed nothing: the next read is the first frame.
    LONG frame = -1;
    file->get_videoCurrentFrame(&frame);
    EXPECT_EQ(frame, SUCCEEDED(c.readFast) ? 1 : 0);
    EXPECT_EQ(file->ReadVideoFast(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(file->CloseFile(), S_OK);
  }
}

// A file being written with the first system profile (video and audio).
struct WritingFile {
  ComPtr<WMVFile> file = NewWMVFile();
  LONG width = 0, height = 0;
  explicit WritingFile(const std::string& name) {
    EXPECT_EQ(file->SetWMVProfileNum(1), S_OK);
    file->get_videoWidth(&width);
    file->get_videoHeight(&height);
    double rate = 0;
    file->get_videoFrameRate(&rate);
    EXPECT_EQ(file->SetVideoArrayFormat(width, height, rate), S_OK);
    EXPECT_EQ(file->CreateFile(Bstr(name).Get()), S_OK);
  }
};

TEST(BadArrays, WriteVideoAndWriteVideoFast) {
  const std::string dir = TempDir("bad-video-arrays");
  WritingFile out(dir + "/out.wmv");
  int written = 0;
  for (const ArrayCase& c : VideoArrayCases()) {
    SCOPED_TRACE(c.label);
    for (bool fast : {false, true}) {
      SCOPED_TRACE(fast ? "WriteVideoFast" : "WriteVideo");
      SAFEARRAY* a = c.make(out.width, out.height);
      HRESULT hr = fast ? out.file->WriteVideoFast(reinterpret_cast<BYTE*>(a)) : out.file->WriteVideo(&a);
      ExpectResult(hr, c.writeVideo, "Invalid argument.");
      written += SUCCEEDED(hr);
      Release(a);
      LONG frames = -1;
      out.file->get_videoCurrentFrame(&frames);
      EXPECT_EQ(frames, written) << "a refused frame changes no counter";
    }
  }
  EXPECT_EQ(out.file->WriteVideo(nullptr), kInvalidArgument);
  EXPECT_EQ(out.file->CloseFile(), S_OK);
}

TEST(BadArrays, WriteAudio) {
  const std::string dir = TempDir("bad-audio-arrays");
  WritingFile out(dir + "/out.wmv");
  struct Case {
    std::string label;
    std::function<SAFEARRAY*()> make;
    HRESULT want;
  };
  const Case cases[] = {
      // No bound to read: "Memory error.", as for a sample that cannot be had.
      {"null", [] { return nullptr; }, kMemory},
      {"the right array", [] { return SafeArrayCreateVector(VT_I2, 0, 2048); }, S_OK},
      {"no samples", [] { return SafeArrayCreateVector(VT_I2, 0, 0); }, S_OK},
      {"bytes", [] { return SafeArrayCreateVector(VT_UI1, 0, 2048); }, kInvalidArgument},
      {"32-bit samples", [] { return SafeArrayCreateVector(VT_I4, 0, 2048); }, kInvalidArgument},
      {"two dimensions", [] {
         SAFEARRAYBOUND b[2] = {{2, 0}, {1024, 0}};
         return SafeArrayCreate(VT_I2, 2, b);
       },
       kInvalidArgument},
      {"lower bound 1", [] { return SafeArrayCreateVector(VT_I2, 1, 2048); }, kInvalidArgument},
      {"bound enlarged after creation", [] {
         SAFEARRAY* a = SafeArrayCreateVector(VT_I2, 0, 2);
         a->rgsabound[0].cElements = 1u << 30;
         return a;
       },
       kMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SAFEARRAY* a = c.make();
    LONG before = -1, after = -1;
    out.file->get_audioCurrentSample(&before);
    ExpectResult(out.file->WriteAudio(&a), c.want, c.want == kMemory ? "Memory error." : "Invalid argument.");
    out.file->get_audioCurrentSample(&after);
    if (FAILED(c.want)) {
      EXPECT_EQ(after, before);
    }
    Release(a);
  }
  ExpectResult(out.file->WriteAudio(nullptr), kMemory, "Memory error.");
  EXPECT_EQ(out.file->CloseFile(), S_OK);
}

}  // namespace
}  // namespace kolvat::test
