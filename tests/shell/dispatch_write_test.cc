// A file written entirely by name through IDispatch, read back by ffprobe.
#include <cstdio>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "shell/entry_points.h"
#include "shell_test_util.h"
#include "support/run_command.h"

namespace kolvat::test {
namespace {

// Writes a short file with video and sound using nothing but late-bound calls, then has ffprobe
// judge the result. The test picks a suitable profile, sets the array format to match it, creates
// the file, writes frames and sound in turn, and closes it before probing. GetLong reads a member
// as a number and Array wraps a new SAFEARRAY in a VARIANT for the write calls.
LONG GetLong(IDispatch* d, const char16_t* name, WORD flags = DISPATCH_PROPERTYGET) {
  VARIANT v;
  EXPECT_EQ(CallByName(d, name, flags, {}, &v), S_OK) << Utf16ToUtf8(name);
  // Converts in place so that flags can be read too: a true VT_BOOL becomes -1, which counts as
  // true in a condition.
  VariantChangeType(&v, &v, VT_I4);
  return v.lVal;
}

// When the array cannot be created, parray is null under an array type, so callers check it before
// use.
VARIANT Array(VARTYPE element, unsigned dims, const SAFEARRAYBOUND* bounds) {
  VARIANT v;
  v.vt = VT_ARRAY | element;
  v.parray = SafeArrayCreate(element, dims, bounds);
  return v;
}

TEST(DispatchWrite, FramesAndSoundWrittenByNameMakeAFile) {
  PrivateRegistry registry("dispatch-write");
  ASSERT_EQ(RegisterSharedLibrary(), S_OK);
  ComPtr<IDispatch> f;
  ASSERT_EQ(KolvatCreateInstance(u"KolvatWMVFile.WMVFile", IidOf<IDispatch>(), f.PutVoid()), S_OK);

  // The first system profile with 320x240 video and stereo 44.1 kHz sound.
  const LONG count = GetLong(f.Get(), u"GetWMVProfileCount", DISPATCH_METHOD);
  // Profiles are numbered from 1, which leaves 0 free to mean that none has matched yet.
  LONG chosen = 0;
  for (LONG i = 1; i <= count && !chosen; ++i) {
    // A profile that cannot be selected is passed over, since the getters below describe the
    // current selection.
    if (FAILED(CallByName(f.Get(), u"SetWMVProfileNum", DISPATCH_METHOD, {Long(i)}, nullptr))) continue;
    if (GetLong(f.Get(), u"hasVideo") && GetLong(f.Get(), u"hasAudio") && GetLong(f.Get(), u"videoWidth") == 320 &&
        GetLong(f.Get(), u"videoHeight") == 240 && GetLong(f.Get(), u"audioFrequency") == 44100 &&
        GetLong(f.Get(), u"audioChannels") == 2)
      chosen = i;
  }
  ASSERT_NE(chosen, 0);
  ASSERT_EQ(CallByName(f.Get(), u"SetWMVProfileNum", DISPATCH_METHOD, {Long(chosen)}, nullptr), S_OK);
  VARIANT rate;
  ASSERT_EQ(CallByName(f.Get(), u"videoFrameRate", DISPATCH_PROPERTYGET, {}, &rate), S_OK);
  VARIANT r8;
  r8.vt = VT_R8;
  r8.dblVal = rate.dblVal;
  ASSERT_EQ(CallByName(f.Get(), u"SetVideoArrayFormat", DISPATCH_METHOD, {Long(320), Long(240), r8}, nullptr), S_OK);

  const std::string path = TempDir("shell-dispatch-write") + "/named.wmv";
  ASSERT_EQ(CallByName(f.Get(), u"CreateFile", DISPATCH_METHOD, {Str(Utf8ToUtf16(path))}, nullptr), S_OK);
  // The first bound varies fastest, so the 4 bytes of a pixel lie together, then 320 pixels make a
  // row and 240 rows a frame.
  const SAFEARRAYBOUND frameBounds[] = {{4, 0}, {320, 0}, {240, 0}};
  const int kFrames = 10;
  // Sound for the duration of one frame, with the fraction cut off: 44100 / 25 = 1764 samples, and
  // at 29.97 it is 1471. The array below holds twice that for the two channels.
  const ULONG samplesPerFrame = static_cast<ULONG>(44100 / rate.dblVal);
  const SAFEARRAYBOUND soundBounds[] = {{2 * samplesPerFrame, 0}};
  for (int n = 0; n < kFrames; ++n) {
    SCOPED_TRACE(n);
    VARIANT frame = Array(VT_UI1, 3, frameBounds);
    ASSERT_TRUE(frame.parray);
    // Each frame gets its own flat value, from 0 to 144, which stays within a byte.
    std::memset(frame.parray->pvData, 16 * n, SafeArrayDataBytes(frame.parray));
    // Every other frame by the fast member, which takes the same array.
    ASSERT_EQ(CallByName(f.Get(), n % 2 ? u"WriteVideoFast" : u"WriteVideo", DISPATCH_METHOD, {frame}, nullptr),
              S_OK);
    VARIANT sound = Array(VT_I2, 1, soundBounds);
    ASSERT_TRUE(sound.parray);
    ASSERT_EQ(CallByName(f.Get(), u"WriteAudio", DISPATCH_METHOD, {sound}, nullptr), S_OK);
  }
  ASSERT_EQ(CallByName(f.Get(), u"CloseFile", DISPATCH_METHOD, {}, nullptr), S_OK);

  std::string probe = RunCommand("ffprobe -v error -count_packets -show_entries stream=codec_type,width,height,"
                                 "nb_read_packets -of compact=p=0:nk=0 '" + path + "'");
  // The packet count equals kFrames, so a dropped or repeated frame would show here.
  EXPECT_NE(probe.find("codec_type=video|width=320|height=240|nb_read_packets=10"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
}

}  // namespace
}  // namespace kolvat::test
