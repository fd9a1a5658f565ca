// The read loop allocates nothing per frame once a file is open: counted with
// a replacement operator new while ReadVideoFast fills one client array.
#include <gtest/gtest.h>

#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "support/counting_new.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

// Allocations per frame over `frames` frames after a warm-up, reading at the
// given array format.
double AllocationsPerFrame(const std::string& path, LONG w, LONG h, double rate, int warmUp, int frames) {
  ScriptedRuntime runtime;
  ComPtr<WMVFile> f = MakeWMVFile(runtime);
  // The caller's thread alone: decoding ahead, each worker's reader still
  // makes pictures and learns key frames in the groups it is first given.
  f->SetDecodingThreads(1);
  EXPECT_EQ(f->OpenFile(Bstr(path).Get()), S_OK);
  if (w) {
    EXPECT_EQ(f->SetVideoArrayFormat(w, h, rate), S_OK);
  } else {
    w = GetLong(f.Get(), &WMVFile::get_videoWidth);
    h = GetLong(f.Get(), &WMVFile::get_videoHeight);
  }
  SAFEARRAY* array = CreateVideoArray(w, h);
  VARIANT_BOOL ok = VARIANT_FALSE;
  for (int i = 0; i < warmUp; ++i) f->ReadVideoFast(reinterpret_cast<BYTE*>(array), &ok);
  allocations = 0;
  counting = true;
  int read = 0;
  for (; read < frames; ++read) {
    f->ReadVideoFast(reinterpret_cast<BYTE*>(array), &ok);
    if (!ok) break;
  }
  counting = false;
  SafeArrayDestroy(array);
  EXPECT_EQ(read, frames);
  return read ? static_cast<double>(allocations) / read : -1;
}

TEST(ReadVideoAllocations, NoneInTheSteadyStateOfTheReadLoop) {
  struct Case {
    const char* what;
    const char* file;
    LONG w, h;
    double rate;
  } cases[] = {
      {"file format", "mf-av-320x240-25.wmv", 0, 0, 0},
      {"resized", "mf-av-320x240-25.wmv", 200, 130, 25},
      {"repeating at double rate", "mf-v-320x240-15.wmv", 320, 240, 30},
      {"dropping at a third of the rate", "mf-v-320x240-30.wmv", 320, 240, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 5 + 20 arrays at 10 a second span 2.5 s, the longest stretch of the four cases; the file
    // must last that long or the check on the number of frames read fails.
    const double perFrame = AllocationsPerFrame(FixturePath(c.file), c.w, c.h, c.rate, 5, 20);
    RecordProperty(std::string("allocations_per_frame ") + c.what, std::to_string(perFrame));
    EXPECT_EQ(perFrame, 0.0);
  }
}

}  // namespace
}  // namespace kolvat::test
