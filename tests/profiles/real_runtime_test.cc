// The profile manager on the FFmpeg runtime: its real codec catalogue and
// profile XML.
#include <algorithm>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "profiles/manager_fixture.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

// Runs the profile manager on the default runtime and checks its profiles from two sides: through
// the manager's getters, and by parsing the XML text it stores. The difference matters for values
// such as the audio bitrate, where a freshly built entry still reports the setting and a loaded
// one reports what its text says. The fixture gives each test a new manager, so profile numbers
// start from zero in each. The last test feeds in ready-made profile files instead of built ones.
ProfileSummary ReadText(const std::u16string& text) {
  XmlDocument doc;
  EXPECT_TRUE(doc.LoadXml(text)) << doc.LastError();
  return ReadProfileSummary(doc.SelectSingleNode(u"profile"));
}

// Looks through the streamconfig elements at any depth and returns the first whose inputname
// matches, or an empty element if none does. Each call loads the text into doc anew, so the test
// below passes a separate document for each stream.
XmlElement StreamOf(XmlDocument& doc, const std::u16string& text, const std::u16string& input) {
  EXPECT_TRUE(doc.LoadXml(text));
  XmlNodeList streams = doc.GetElementsByTagName(u"streamconfig");
  for (XmlElement s = streams.NextNode(); s; s = streams.NextNode())
    if (s.GetAttribute(u"inputname") == input) return s;
  return XmlElement();
}

// The result stays -1 unless ReadProfileNumber fills it in, so an attribute that was not read
// cannot pass for a real stream number.
LONG NumberOf(const XmlElement& e, std::u16string_view attribute) {
  LONG v = -1;
  ReadProfileNumber(e, attribute, &v);
  return v;
}

class RealRuntime : public ::testing::Test {
 protected:
  void SetUp() override { m = NewManager(DefaultRuntime()); }
  ComPtr<KolvatProfileManager> m;
};

// The position in each array is the generation and the value is the codec's index in the runtime's
// catalogue. With {0, 1, 2} the two coincide, which is why VersionsAndCodecGenerations can expect
// version 1 to pick codec 1.
TEST_F(RealRuntime, CodecsFoundByName) {
  // Video V7 and V8 (FFmpeg's encoders) and 9 (the project's own); audio
  // has all three names.
  EXPECT_EQ(m->Selection().videoCodecByGeneration, (std::array<LONG, 3>{0, 1, 2}));
  EXPECT_EQ(m->Selection().audioCodecByGeneration, (std::array<LONG, 3>{0, 1, 2}));
}

TEST_F(RealRuntime, BuildWithTheSettingsOfANewObject) {
  Bstr name(u"Custom 320x240");
  m->put_profileName(name.Get());
  ASSERT_EQ(m->AddProfile(), S_OK);
  // Version 9 by default: video 9 and audio 9.
  EXPECT_EQ(m->Selection().videoCodecIndex, 2);
  EXPECT_EQ(m->Selection().audioCodecIndex, 2);

  const std::u16string& text = m->StoredProfile(0)->text;
  ProfileSummary s = ReadText(text);
  EXPECT_TRUE(s.hasAudio);
  EXPECT_TRUE(s.hasVideo);
  EXPECT_EQ(s.audioFrequency, 44100);
  EXPECT_EQ(s.audioChannels, 2);
  // The text carries the bitrate of the chosen catalogue format, which need not be exactly the
  // 64040 asked for, so only whole kilobits are compared: 64040 / 1000 is 64.
  EXPECT_EQ(s.audioBitrate / 1000, 64);
  EXPECT_EQ(s.videoBitrate, 300000);
  EXPECT_EQ(s.videoWidth, 320);
  EXPECT_EQ(s.videoHeight, 240);
  EXPECT_EQ(s.videoSecPerKey, 6);
  EXPECT_DOUBLE_EQ(s.videoFrameRate, 25.0);

  XmlDocument doc;
  XmlElement audio = StreamOf(doc, text, u"Audio");
  EXPECT_EQ(NumberOf(audio, u"streamnumber"), 1);
  EXPECT_EQ(audio.GetAttribute(u"streamname"), u"Audio Stream");
  XmlDocument doc2;
  XmlElement video = StreamOf(doc2, text, u"Video");
  EXPECT_EQ(NumberOf(video, u"streamnumber"), 2);
  EXPECT_EQ(video.GetAttribute(u"streamname"), u"Video Stream");
  // Both times are in units of 100 nanoseconds: 6 seconds between key frames is 6 * 10000000 =
  // 60000000, and one frame at 25 per second lasts 10000000 / 25 = 400000.
  EXPECT_EQ(video.SelectSingleNode(u"videomediaprops").GetAttribute(u"maxkeyframespacing"), u"60000000");
  EXPECT_EQ(video.SelectSingleNode(u"wmmediatype").SelectSingleNode(u"videoinfoheader").GetAttribute(u"avgtimeperframe"),
            u"400000");

  EXPECT_EQ(ShownName(*m), u"Custom 320x240");
  LONG version = -1;
  EXPECT_EQ(m->get_profileVersion(&version), S_OK);
  EXPECT_EQ(version, 2);
  LONG bitrate = 0;
  m->get_audioBitrate(&bitrate);
  EXPECT_EQ(bitrate, 64040);  // the setting, until saved and loaded
}

TEST_F(RealRuntime, NearestFormatInTheRealCatalogue) {
  ASSERT_EQ(m->AddProfile(), S_OK);
  ComPtr<IWMProfileManager> manager;
  // A second profile manager from the same runtime, so that the format index chosen by the build
  // is looked up in the catalogue itself and not only in the manager's own output.
  ASSERT_EQ(DefaultRuntime().WMCreateProfileManager(manager.Put()), S_OK);
  ComPtr<IWMCodecInfo3> codecs = manager.As<IWMCodecInfo3>();
  ComPtr<IWMStreamConfig> format;
  // The format index counts within one codec, so it is only meaningful together with audio codec
  // 2, the one a new object's version 9 setting selects.
  ASSERT_EQ(codecs->GetCodecFormat(WMMEDIATYPE_Audio, 2, static_cast<DWORD>(m->Selection().audioFormatIndex),
                                   format.Put()),
            S_OK);
  MediaTypeBuffer mt;
  ComPtr<IWMMediaProps> props = format.As<IWMMediaProps>();
  DWORD size = 0;
  // With no buffer the call only reports the size. That size covers the WM_MEDIA_TYPE and the
  // format block behind it, so the second call needs a byte buffer and not a plain struct.
  props->GetMediaType(nullptr, &size);
  std::vector<BYTE> bytes(size);
  ASSERT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size), S_OK);
  mt.Assign(*reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()));
  DWORD bitrate = 0;
  format->GetBitrate(&bitrate);
  EXPECT_EQ(mt.FormatAs<WAVEFORMATEX>()->nSamplesPerSec, 44100u);
  EXPECT_EQ(mt.FormatAs<WAVEFORMATEX>()->nChannels, 2);
  EXPECT_EQ(bitrate / 1000, 64u);

  // 22050 Hz mono 32 kbit/s is in the catalogue as well.
  m->put_audioFrequency(22050);
  m->put_audioChannels(1);
  m->put_audioBitrate(32000);
  ASSERT_EQ(m->AddProfile(), S_OK);
  ProfileSummary s = ReadText(m->StoredProfile(1)->text);
  EXPECT_EQ(s.audioFrequency, 22050);
  EXPECT_EQ(s.audioChannels, 1);
  EXPECT_EQ(s.audioBitrate / 1000, 32);
}

TEST_F(RealRuntime, VersionsAndCodecGenerations) {
  struct Case {
    LONG version;
    LONG videoCodec, audioCodec, reads;
  } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    m->put_profileVersion(c.version);
    ASSERT_EQ(m->AddProfile(), S_OK);
    EXPECT_EQ(m->Selection().videoCodecIndex, c.videoCodec);
    EXPECT_EQ(m->Selection().audioCodecIndex, c.audioCodec);
    LONG count = 0, version = -1;
    m->get_profileCount(&count);
    // New profiles go to the end, so the one just built is number count - 1; the getter then reads
    // the version of that entry.
    m->put_profileNum(count - 1);
    EXPECT_EQ(m->get_profileVersion(&version), S_OK);
    EXPECT_EQ(version, c.reads);
  }
}

TEST_F(RealRuntime, SaveAndLoadACollection) {
  // The first profile has video only and the second audio only, so the flags read after loading
  // also show that the order was kept.
  m->put_hasAudio(VARIANT_FALSE);
  ASSERT_EQ(m->AddProfile(), S_OK);
  m->put_hasAudio(VARIANT_TRUE);
  m->put_hasVideo(VARIANT_FALSE);
  Bstr name(u"audio only");
  m->put_profileName(name.Get());
  ASSERT_EQ(m->AddProfile(), S_OK);

  std::string path = TempDir("real_runtime_collection") + "/two.prx";
  ASSERT_EQ(m->SaveProfiles(Bstr(path).Get()), S_OK);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty collection is 15 bytes long, so anything larger holds some profile text. Stopping
  // here also keeps size() - 9 below from wrapping around.
  ASSERT_GT(bytes.size(), 15u);
  EXPECT_EQ(bytes.substr(0, 7), "<PRX>\r\n");
  // The length is given because the literal begins with a NUL, which would otherwise end the
  // string at once. The nine bytes are the NUL after the last profile, CR LF and the six of the
  // closing tag.
  EXPECT_EQ(bytes.substr(bytes.size() - 9), std::string("\0\r\n</PRX>", 9));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\0'), 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ASSERT_EQ(bytes[i - 1], '\r') << "lone line feed at " << i;
    }

  ASSERT_EQ(m->LoadProfiles(Bstr(path).Get()), S_OK);
  LONG count = 0;
  m->get_profileCount(&count);
  EXPECT_EQ(count, 2);
  m->put_profileNum(0);
  // Each flag starts as the opposite of what is expected, so a getter that writes nothing fails
  // the test.
  VARIANT_BOOL a = 1, v = 0;
  m->get_hasAudio(&a);
  m->get_hasVideo(&v);
  EXPECT_EQ(a, VARIANT_FALSE);
  EXPECT_EQ(v, VARIANT_TRUE);
  m->put_profileNum(1);
  LONG bitrate = 0;
  m->get_audioBitrate(&bitrate);
  EXPECT_NE(bitrate, 64040);  // now the format's own, from the text
  EXPECT_EQ(bitrate / 1000, 64);
  EXPECT_EQ(ShownName(*m), u"audio only");
}

TEST_F(RealRuntime, RealProfileFilesThroughTheRuntime) {
  KOLVAT_REQUIRE_TESTDATA();
  const char* files[] = {"dsnet_test.prx", "splicer_HighQualityVideo.prx", "splicer_LowQualityAudio.prx",
                         "splicer_LowQualityVideo.prx", "splicer_MediumQualityAudio.prx", "wme9_d0_vbr_hd.prx",
                         "wme9_d4_simple_low.prx"};
  // Names are listed for the first five files only; the loop checks the last two for their version
  // and for a name that can be read.
  const char16_t* names[] = {u"test", u"SplicerHQVid", u"Cellphone Audio", u"Screen Video/Audio Medium (CBR)",
                             u"SplicerMQAudio"};
  std::string bytes = "<PRX>\r\n";
  for (const char* f : files) {
    XmlDocument doc;
    ASSERT_TRUE(doc.Load(TestDataPath(std::string("prx/") + f))) << f;
    // The profiles are joined without the NUL that SaveProfiles puts after each one; loading finds
    // the elements without it.
    bytes += Utf16ToUtf8(doc.SelectSingleNode(u"profile").Xml());
  }
  bytes += "\r\n</PRX>";
  std::string dir = TempDir("real_runtime_prx");
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before LoadProfiles opens it.
  std::ofstream(dir + "/real.prx", std::ios::binary) << bytes;
  ASSERT_EQ(m->LoadProfiles(Bstr(dir + "/real.prx").Get()), S_OK);
  for (LONG i = 0; i < 7; ++i) {
    SCOPED_TRACE(files[i]);
    m->put_profileNum(i);
    LONG version = -1;
    EXPECT_EQ(m->get_profileVersion(&version), S_OK);
    EXPECT_EQ(version, 2);  // 589824 is 9.0
    Bstr name;
    EXPECT_EQ(m->get_profileName(name.Put()), S_OK);
    if (i < 5) {
      EXPECT_EQ(name.View(), names[i]);
    }
  }
  // A further round of saving and loading must keep all seven profiles in their order, so number 3
  // still has the same name.
  ASSERT_EQ(m->SaveProfiles(Bstr(dir + "/saved.prx").Get()), S_OK);
  ASSERT_EQ(m->LoadProfiles(Bstr(dir + "/saved.prx").Get()), S_OK);
  LONG count = 0;
  m->get_profileCount(&count);
  EXPECT_EQ(count, 7);
  m->put_profileNum(3);
  EXPECT_EQ(ShownName(*m), u"Screen Video/Audio Medium (CBR)");
}

}  // namespace
}  // namespace kolvat::test
