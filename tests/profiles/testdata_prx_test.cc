// The real profile files of Windows Media tools, read by the profile manager.
#include <cmath>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "profiles/manager_fixture.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

// The expected summary of one file. A stream that is not recognised has zeros in its fields,
// because the getters are expected to report 0 for it. The rows stand in the order in which
// WriteCollection joins the files, so row i also describes profile number i of the collection.
struct RealProfile {
  const char* file;
  // Read with the language suffix of "inputname" taken off ("Audio409" -> "Audio").
  bool hasAudio, hasVideo;
  LONG audioBitrate, audioChannels, audioFrequency;
  LONG videoBitrate, secPerKey, width, height;
  double frameRate;
};

// Frame rates stay as quotients because the exact double is compared: 1e7 / 333333 is about
// 30.00003, and a plain 30.0 here would fail.
const RealProfile kProfiles[] = {
    {"dsnet_test.prx", false, false, 0, 0, 0, 0, 0, 0, 0, 0.0},  // its inputnames are empty
    {"splicer_HighQualityVideo.prx", true, true, 22008, 2, 22050, 232000, 6, 320, 240, 1e7 / 333333},
    {"splicer_LowQualityAudio.prx", true, false, 20000, 1, 22050, 0, 0, 0, 0, 0.0},
    {"splicer_LowQualityVideo.prx", true, true, 16024, 1, 22050, 100000, 3, 0, 0, 5.0},
    {"splicer_MediumQualityAudio.prx", true, false, 22008, 2, 22050, 0, 0, 0, 0, 0.0},
    {"wme9_d0_vbr_hd.prx", false, true, 0, 0, 0, 5000000, 2, 1280, 720, 1e7 / 333667},
    {"wme9_d4_simple_low.prx", false, true, 0, 0, 0, 20000, 10, 176, 144, 10.0},
};

// Parses the file and serialises its root element again as UTF-8, so that whatever stands before
// the element stays out of the joined collection. A failed load is reported with the path but does
// not stop the caller.
std::string ProfileElementOf(const std::string& path) {
  XmlDocument doc;
  EXPECT_TRUE(doc.Load(path)) << path << ": " << doc.LastError();
  return Utf16ToUtf8(doc.SelectSingleNode(u"profile").Xml());
}

// A collection of all the real profiles, optionally with "Audio409" read as "Audio".
std::string WriteCollection(const std::string& dir, bool dropLanguageSuffix) {
  std::string bytes = "<PRX>\r\n";
  for (const RealProfile& p : kProfiles) {
    std::string element = ProfileElementOf(TestDataPath(std::string("prx/") + p.file));
    // The pattern needs at least one digit after the word, so "Audio409" becomes "Audio" while an
    // empty inputname stays as it is and its profile still shows no streams.
    if (dropLanguageSuffix)
      element = std::regex_replace(element, std::regex("inputname=\"(Audio|Video)[0-9]+\""), "inputname=\"$1\"");
    bytes += element;
    // Appended as a char, since the string literal "\0" would add nothing. The NUL bytes between
    // elements are part of the input under test.
    bytes += '\0';
  }
  bytes += "\r\n</PRX>";
  std::string path = dir + (dropLanguageSuffix ? "/real_plain.prx" : "/real.prx");
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the caller loads the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class RealProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    KOLVAT_REQUIRE_TESTDATA();
    dir = TempDir("testdata_prx");
    m = NewManager(runtime);
  }
  std::string dir;
  ScriptedProfileRuntime runtime;
  ComPtr<KolvatProfileManager> m;
};

TEST_F(RealProfiles, ASingleProfileFileIsNoCollection) {
  for (const RealProfile& p : kProfiles) {
    SCOPED_TRACE(p.file);
    // S_FALSE counts as success for SUCCEEDED, so the exact code is compared. The count starts at
    // -1 to show that the getter really wrote 0.
    EXPECT_EQ(m->LoadProfiles(Bstr(TestDataPath(std::string("prx/") + p.file)).Get()), S_FALSE);
    LONG count = -1;
    m->get_profileCount(&count);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(RealProfiles, LanguageSuffixedStreamsAreNotRecognised) {
  ASSERT_EQ(m->LoadProfiles(Bstr(WriteCollection(dir, false)).Get()), S_OK);
  LONG count = 0;
  m->get_profileCount(&count);
  // Must stop the test on a mismatch, because the count bounds the index into kProfiles below.
  ASSERT_EQ(count, 7);
  for (LONG i = 0; i < count; ++i) {
    SCOPED_TRACE(kProfiles[i].file);
    m->put_profileNum(i);
    // The outputs start at values other than the expected ones, so a getter that writes nothing is
    // noticed.
    VARIANT_BOOL a = 1, v = 1;
    LONG bitrate = -1;
    m->get_hasAudio(&a);
    m->get_hasVideo(&v);
    m->get_videoBitrate(&bitrate);
    EXPECT_EQ(a, VARIANT_FALSE);
    EXPECT_EQ(v, VARIANT_FALSE);
    EXPECT_EQ(bitrate, 0);
  }
  // Only the streams go unrecognised: the name of the first profile is still read.
  m->put_profileNum(0);
  EXPECT_EQ(ShownName(*m), u"test");
}

TEST_F(RealProfiles, SummariesOfTheirStreams) {
  ASSERT_EQ(m->LoadProfiles(Bstr(WriteCollection(dir, true)).Get()), S_OK);
  for (LONG i = 0; i < 7; ++i) {
    const RealProfile& p = kProfiles[i];
    SCOPED_TRACE(p.file);
    m->put_profileNum(i);
    VARIANT_BOOL a = 1, v = 1;
    LONG ab = -1, ac = -1, af = -1, vb = -1, key = -1, w = -1, h = -1;
    double rate = -1;
    m->get_hasAudio(&a);
    m->get_hasVideo(&v);
    m->get_audioBitrate(&ab);
    m->get_audioChannels(&ac);
    m->get_audioFrequency(&af);
    m->get_videoBitrate(&vb);
    m->get_videoSecPerKey(&key);
    m->get_videoWidth(&w);
    m->get_videoHeight(&h);
    m->get_videoFrameRate(&rate);
    // VARIANT_TRUE is -1, so the flag is reduced to a bool before it is compared.
    EXPECT_EQ(a != 0, p.hasAudio);
    EXPECT_EQ(v != 0, p.hasVideo);
    EXPECT_EQ(ab, p.audioBitrate);
    EXPECT_EQ(ac, p.audioChannels);
    EXPECT_EQ(af, p.audioFrequency);
    EXPECT_EQ(vb, p.videoBitrate);
    EXPECT_EQ(key, p.secPerKey);
    EXPECT_EQ(w, p.width);
    EXPECT_EQ(h, p.height);
    EXPECT_DOUBLE_EQ(rate, p.frameRate);
  }
}

}  // namespace
}  // namespace kolvat::test
