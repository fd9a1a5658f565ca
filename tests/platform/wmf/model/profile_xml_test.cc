// Profile XML: real profile files load, save and load again to the same
// profile; what the object model sets is in the text where readers look.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/profile_test_util.h"
#include "platform/wmf/model/profile_objects.h"
#include "platform/xml/xml_document.h"
#include "support/paths.h"

namespace kolvat {
namespace {

using test::NewProfileManager;
using test::SaveText;

// Reads a profile into plain data that can be compared with ==. A failed read is reported but does
// not stop the caller, which then goes on with whatever was filled in.
ffmpeg::ProfileData DataOf(IWMProfile* p) {
  ffmpeg::ProfileData d;
  EXPECT_EQ(ffmpeg::ReadProfileData(p, &d), S_OK);
  return d;
}

// Compares twice: the data of the first and second load, which shows that saving loses nothing the
// reader knows, and then the two saved texts, which shows that saving settles at once and does not
// drift with each pass.
TEST(ProfileXmlTest, RealProfileFilesRoundTrip) {
  KOLVAT_REQUIRE_TESTDATA();
  auto manager = NewProfileManager();
  int files = 0;
  // Every entry of the directory is taken for a profile, so any other file put there fails the
  // load.
  for (const auto& entry : std::filesystem::directory_iterator(test::TestDataPath("prx"))) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    std::u16string text = test::ReadUtf16File(entry.path().string());
    ComPtr<IWMProfile> first;
    ASSERT_EQ(manager->LoadProfileByData(text.c_str(), first.Put()), S_OK);
    std::u16string saved = SaveText(manager.Get(), first.Get());
    ASSERT_FALSE(saved.empty());
    ComPtr<IWMProfile> second;
    ASSERT_EQ(manager->LoadProfileByData(saved.c_str(), second.Put()), S_OK);
    EXPECT_TRUE(DataOf(first.Get()) == DataOf(second.Get())) << Utf16ToUtf8(saved);
    EXPECT_EQ(SaveText(manager.Get(), second.Get()), saved);  // the text is stable too
  }
  // Without a lower bound, an empty directory would pass with nothing checked.
  EXPECT_GE(files, 7);
}

// Saved texts are kept byte for byte as this runtime has always written
// them: files that other tools compare or check in must not churn.
TEST(ProfileXmlTest, RealProfileFilesSaveAsBefore) {
  KOLVAT_REQUIRE_TESTDATA();
  auto manager = NewProfileManager();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::TestDataPath("prx"))) {
    // The stem ties each profile to its expected text, so test.prx needs test.xml. Two files that
    // differ only in their extension would share one expected text.
    const std::string stem = entry.path().stem().string();
    SCOPED_TRACE(stem);
    ComPtr<IWMProfile> p;
    ASSERT_EQ(manager->LoadProfileByData(test::ReadUtf16File(entry.path().string()).c_str(), p.Put()), S_OK);
    const std::string saved = Utf16ToUtf8(SaveText(manager.Get(), p.Get()));
    const std::string expectedPath = test::SourcePath("tests/platform/wmf/model/saved-profiles/" + stem + ".xml");
    // Binary mode keeps line ends as they are on disk; text mode could translate them on some
    // platforms and hide or invent a difference.
    std::ifstream in(expectedPath, std::ios::binary);
    // A profile added to the test data without a saved text stops the test here, with the path it
    // looked for.
    ASSERT_TRUE(in) << expectedPath;
    // The extra parentheses around the first iterator are needed: without them C++ reads this line
    // as the declaration of a function.
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, expected);
    ++files;
  }
  EXPECT_GE(files, 7);
}

TEST(ProfileXmlTest, RealFileValuesAreRead) {
  KOLVAT_REQUIRE_TESTDATA();
  auto manager = NewProfileManager();
  std::u16string text = test::ReadUtf16File(test::TestDataPath("prx/dsnet_test.prx"));
  ComPtr<IWMProfile> p;
  ASSERT_EQ(manager->LoadProfileByData(text.c_str(), p.Put()), S_OK);
  ffmpeg::ProfileData d = DataOf(p.Get());
  EXPECT_EQ(d.version, WMT_VER_9_0);
  EXPECT_EQ(d.name, u"test");
  EXPECT_EQ(d.description, u"Streams: 1 audio 1 video");
  ASSERT_EQ(d.streams.size(), 2u);

  // Streams are looked up by position, in the order of the file, which has video first here. The
  // object model tests often put audio first.
  const ffmpeg::StreamData& v = d.streams[0];
  EXPECT_EQ(v.type, WMMEDIATYPE_Video);
  EXPECT_EQ(v.number, 1);
  EXPECT_EQ(v.name, u"Video1");
  EXPECT_EQ(v.bitrate, 100000u);
  EXPECT_EQ(v.bufferWindow, 3000u);
  EXPECT_EQ(v.language, u"en-us");
  // Times are in units of 100 nanoseconds, so this is 8 seconds, and the 333333 per frame below is
  // about 30 frames a second.
  EXPECT_EQ(v.maxKeyFrameSpacing, 80000000);
  EXPECT_EQ(v.quality, 100u);
  const VIDEOINFOHEADER* vih = v.mediaType.FormatAs<VIDEOINFOHEADER>();
  // The assert stops the test before a format that could not be read as this structure is
  // dereferenced.
  ASSERT_NE(vih, nullptr);
  EXPECT_EQ(v.mediaType.Get()->subtype, WMMEDIASUBTYPE_WMV3);
  EXPECT_EQ(v.mediaType.Get()->formattype, WMFORMAT_VideoInfo);
  EXPECT_EQ(vih->AvgTimePerFrame, 333333);
  EXPECT_EQ(vih->rcTarget.right, 320);
  EXPECT_EQ(vih->rcTarget.bottom, 240);
  EXPECT_EQ(vih->bmiHeader.biCompression, MakeFourCC('W', 'M', 'V', '3'));
  EXPECT_EQ(vih->bmiHeader.biBitCount, 24);

  const ffmpeg::StreamData& a = d.streams[1];
  EXPECT_EQ(a.type, WMMEDIATYPE_Audio);
  const WAVEFORMATEX* wfx = a.mediaType.FormatAs<WAVEFORMATEX>();
  ASSERT_NE(wfx, nullptr);
  // 353 is 0x161, the same tag the hand-built audio types use.
  EXPECT_EQ(wfx->wFormatTag, 353);
  EXPECT_EQ(wfx->nChannels, 1);
  EXPECT_EQ(wfx->nSamplesPerSec, 8000u);
  EXPECT_EQ(wfx->nBlockAlign, 640);
  EXPECT_EQ(wfx->cbSize, 10);
  // 18 bytes of WAVEFORMATEX and the 10 that cbSize announces.
  EXPECT_EQ(a.mediaType.Get()->cbFormat, 28u);
  // The codec data is hex text, two digits to a byte, and is stored straight after the 18-byte
  // header. "0022" gives 0x00 at index 18 and 0x22 at index 19.
  EXPECT_EQ(a.mediaType.Get()->pbFormat[18 + 1], 0x22);  // codecdata "0022..."
  EXPECT_TRUE(a.mediaType.Get()->bFixedSizeSamples);
}

TEST(ProfileXmlTest, VbrAttributesAndNoLimitBufferWindow) {
  KOLVAT_REQUIRE_TESTDATA();
  auto manager = NewProfileManager();
  ComPtr<IWMProfile> p;
  ASSERT_EQ(manager->LoadProfileByData(test::ReadUtf16File(test::TestDataPath("prx/wme9_d0_vbr_hd.prx")).c_str(),
                                       p.Put()),
            S_OK);
  ffmpeg::ProfileData d = DataOf(p.Get());
  ASSERT_EQ(d.streams.size(), 1u);
  // The text's -1 is read into an unsigned 32-bit field, where it becomes the largest value.
  // Saving has to turn it back into "-1" and not write 4294967295, as the search in the saved text
  // checks.
  EXPECT_EQ(d.streams[0].bufferWindow, 0xFFFFFFFFu);  // "-1"
  EXPECT_EQ(d.streams[0].vault.Dword(ffmpeg::kVbrEnabled), 1u);
  EXPECT_EQ(d.streams[0].vault.Dword(ffmpeg::kPeakBitrate), 0u);
  EXPECT_EQ(d.name, u"\u9AD8\u6E05\u6670\u5EA6\u8D28\u91CF\u89C6\u9891(VBR)");
  std::u16string saved = SaveText(manager.Get(), p.Get());
  EXPECT_NE(saved.find(u"bufferwindow=\"-1\""), std::u16string::npos);
  EXPECT_NE(saved.find(u"vbrenabled=\"1\""), std::u16string::npos);
}

// What the object model sets must be where the profile readers look.
TEST(ProfileXmlTest, ObjectModelValuesReachTheReadersVocabulary) {
  // Builds a profile with the setters alone, then reads the saved text with the XML classes and
  // not with the profile loader. A misspelt attribute that both saver and loader shared would pass
  // a round trip but fails here.
  auto manager = NewProfileManager();
  ComPtr<IWMProfile> p;
  ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_8_0, p.Put()), S_OK);
  // The name holds characters that XML reserves. Unless the saver escapes them the text does not
  // parse, and the attribute read later must give back the plain name.
  p->SetName(u"A & B <profile>");
  p->SetDescription(u"Description name");

  ComPtr<IWMStreamConfig> a;
  ASSERT_EQ(p->CreateNewStream(WMMEDIATYPE_Audio, a.Put()), S_OK);
  // 28 bytes are the 18 of the header and the 10 that cbSize promises; those ten stay zero.
  BYTE format[28] = {};
  WAVEFORMATEX wfx;
  wfx.wFormatTag = 0x161;
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = 44100;
  wfx.cbSize = 10;
  std::memcpy(format, &wfx, sizeof wfx);
  WM_MEDIA_TYPE at{};
  at.majortype = WMMEDIATYPE_Audio;
  at.subtype = WMMEDIASUBTYPE_WMAudioV2;
  at.formattype = WMFORMAT_WaveFormatEx;
  at.cbFormat = sizeof format;
  at.pbFormat = format;
  ASSERT_EQ(a.As<IWMMediaProps>()->SetMediaType(&at), S_OK);
  a->SetConnectionName(u"Audio");
  a->SetStreamNumber(1);
  a->SetBitrate(64088);
  // The stream is added last because AddStream takes a copy: a value set on it afterwards would be
  // missing from the saved text.
  ASSERT_EQ(p->AddStream(a.Get()), S_OK);

  ComPtr<IWMStreamConfig> v;
  ASSERT_EQ(p->CreateNewStream(WMMEDIATYPE_Video, v.Put()), S_OK);
  VIDEOINFOHEADER vih;
  vih.rcTarget = {0, 0, 640, 480};
  vih.AvgTimePerFrame = 333667;
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biCompression = MakeFourCC('W', 'M', 'V', '2');
  WM_MEDIA_TYPE vt{};
  vt.majortype = WMMEDIATYPE_Video;
  vt.subtype = WMMEDIASUBTYPE_WMV2;
  vt.formattype = WMFORMAT_VideoInfo;
  vt.cbFormat = sizeof vih;
  vt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  auto vp = v.As<IWMVideoMediaProps>();
  ASSERT_EQ(vp->SetMediaType(&vt), S_OK);
  // A value above 32 bits, so that a saver which narrows it would not write 4300000000.
  vp->SetMaxKeyFrameSpacing(4300000000LL);
  v->SetConnectionName(u"Video");
  v->SetStreamNumber(2);
  v->SetBitrate(300000);
  ASSERT_EQ(p->AddStream(v.Get()), S_OK);

  std::u16string text = SaveText(manager.Get(), p.Get());
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(text)) << doc.LastError();
  XmlElement profile = doc.SelectSingleNode(u"profile");
  ASSERT_TRUE(profile);
  // Versions are written as decimal numbers: WMT_VER_8_0 is 0x80000, which is 524288.
  EXPECT_EQ(profile.GetAttribute(u"version"), u"524288");
  EXPECT_EQ(profile.GetAttribute(u"name"), u"A & B <profile>");
  XmlNodeList streams = profile.GetElementsByTagName(u"streamconfig");
  ASSERT_EQ(streams.Length(), 2);
  // The saved order is the order of AddStream, so audio is item 0.
  XmlElement as = streams.Item(0), vs = streams.Item(1);
  EXPECT_EQ(as.GetAttribute(u"inputname"), u"Audio");
  EXPECT_EQ(as.GetAttribute(u"bitrate"), u"64088");
  XmlElement w = as.SelectSingleNode(u"wmmediatype").SelectSingleNode(u"waveformatex");
  EXPECT_EQ(w.GetAttribute(u"nChannels"), u"2");
  EXPECT_EQ(w.GetAttribute(u"nSamplesPerSec"), u"44100");
  EXPECT_EQ(vs.GetAttribute(u"inputname"), u"Video");
  EXPECT_EQ(vs.GetAttribute(u"bitrate"), u"300000");
  EXPECT_EQ(vs.SelectSingleNode(u"videomediaprops").GetAttribute(u"maxkeyframespacing"), u"4300000000");
  XmlElement info = vs.SelectSingleNode(u"wmmediatype").SelectSingleNode(u"videoinfoheader");
  EXPECT_EQ(info.GetAttribute(u"avgtimeperframe"), u"333667");
  EXPECT_EQ(info.SelectSingleNode(u"rctarget").GetAttribute(u"right"), u"640");
  EXPECT_EQ(info.SelectSingleNode(u"rctarget").GetAttribute(u"bottom"), u"480");
  // The compression code is written as its four characters, unlike the other fields, which are
  // decimal numbers.
  EXPECT_EQ(info.SelectSingleNode(u"bitmapinfoheader").GetAttribute(u"bicompression"), u"WMV2");

  // And the text comes back as the same profile.
  ComPtr<IWMProfile> again;
  ASSERT_EQ(manager->LoadProfileByData(text.c_str(), again.Put()), S_OK);
  EXPECT_TRUE(DataOf(p.Get()) == DataOf(again.Get()));
}

// Covers each stage at which loading can give up: text that is empty or not well formed, a root
// that is not a profile, a version that is not known, a major type that is no GUID, codec data
// with a digit that is not hex, and stream numbers that are absent, too high or used twice. All of
// them give the same result code.
TEST(ProfileXmlTest, TextsThatAreNotAProfileFail) {
  auto manager = NewProfileManager();
  const char16_t* bad[] = {
      u"", u"not xml", u"<PRX><profile/></PRX>", u"<profile", u"<profile version=\"12\"/>",
      u"<profile><streamconfig majortype=\"nonsense\"/></profile>",
      (u"<profile><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\"><wmmediatype "
       u"subtype=\"{00000161-0000-0010-8000-00AA00389B71}\"><waveformatex codecdata=\"0G\"/></wmmediatype>"
       u"</streamconfig></profile>"),
      // Streams must be numbered 1 to 63, each number once.
      u"<profile><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\"/></profile>",
      u"<profile><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"64\"/></profile>",
      (u"<profile><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\"/>"
       u"<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\"/></profile>"),
  };
  // This text is well formed and its unknown elements would be ignored, so depth is the only
  // reason to refuse it.
  std::u16string deep = u"<profile>";  // nesting beyond what the XML service takes
  for (int i = 0; i < 300; ++i) deep += u"<a>";
  for (int i = 0; i < 300; ++i) deep += u"</a>";
  deep += u"</profile>";
  std::vector<std::u16string> texts(std::begin(bad), std::end(bad));
  texts.push_back(deep);
  for (const std::u16string& text : texts) {
    // The trace is cut to 200 characters because the nested text runs to more than 2000.
    SCOPED_TRACE(Utf16ToUtf8(text.substr(0, 200)));
    ComPtr<IWMProfile> p;
    EXPECT_EQ(manager->LoadProfileByData(text.c_str(), p.Put()), NS_E_INVALID_DATA);
    // A failed load hands out no profile, not even a partly filled one.
    EXPECT_FALSE(p);
  }
  ComPtr<IWMProfile> p;
  // A null text is a bad argument, while the empty text above counts as invalid data.
  EXPECT_EQ(manager->LoadProfileByData(nullptr, p.Put()), E_INVALIDARG);
}

// Cut and scrambled texts load or fail with an HRESULT; whatever loads saves.
TEST(ProfileXmlTest, DamagedTextsNeverCrash) {
  KOLVAT_REQUIRE_TESTDATA();
  auto manager = NewProfileManager();
  std::u16string text = test::ReadUtf16File(test::TestDataPath("prx/dsnet_test.prx"));
  // The seed is fixed and carried from one round to the next, so each run damages the text in the
  // same ways and a failure can be repeated. Unsigned arithmetic wraps by definition, so the
  // multiplication cannot overflow into undefined behaviour.
  unsigned seed = 12345;
  for (std::size_t i = 0; i < 400; ++i) {
    std::u16string damaged = text;
    if (i % 2) {
      // Odd rounds cut the text, from 1/400 of its length up to 399/400. Round 201, for example,
      // keeps just over half.
      damaged.resize(text.size() * i / 400);
    } else {
      for (int k = 0; k < 8; ++k) {
        seed = seed * 1103515245 + 12345;
        // Even rounds overwrite up to eight characters with ones that matter to the parser. The
        // set has 12 of them, which is the modulus, and has to change with it.
        damaged[(seed >> 8) % damaged.size()] = u"<>\"=/ 0x-9{}"[(seed >> 4) % 12];
      }
    }
    ComPtr<IWMProfile> p;
    HRESULT hr = manager->LoadProfileByData(damaged.c_str(), p.Put());
    // The result code and the pointer must agree: a profile on success, none on failure.
    EXPECT_EQ(SUCCEEDED(hr), static_cast<bool>(p));
    if (p) {
      EXPECT_FALSE(SaveText(manager.Get(), p.Get()).empty());
    }
  }
}

TEST(ProfileXmlTest, UnknownPartsAreIgnored) {
  auto manager = NewProfileManager();
  ComPtr<IWMProfile> p;
  // The text starts with a byte order mark, which has to be skipped. 458752 is 0x70000, the value
  // of WMT_VER_7_0.
  ASSERT_EQ(manager->LoadProfileByData(u"\uFEFF<profile version=\"458752\" name=\"x\" colour=\"red\"><extra/>"
                                       u"<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" "
                                       u"streamnumber=\"3\" bitrate=\" 12ab\" mystery=\"1\"><wobble/></streamconfig>"
                                       u"</profile>",
                                       p.Put()),
            S_OK);
  ffmpeg::ProfileData d = DataOf(p.Get());
  EXPECT_EQ(d.version, WMT_VER_7_0);
  ASSERT_EQ(d.streams.size(), 1u);
  EXPECT_EQ(d.streams[0].number, 3);
  EXPECT_EQ(d.streams[0].bitrate, 12u);  // leading blanks skipped, digits up to the first other character
}

TEST(ProfileXmlTest, SaveProfileLengthCountsTheNul) {
  auto manager = NewProfileManager();
  ComPtr<IWMProfile> p;
  manager->CreateEmptyProfile(WMT_VER_9_0, p.Put());
  DWORD length = 0;
  ASSERT_EQ(manager->SaveProfile(p.Get(), nullptr, &length), S_OK);
  // The buffer has four characters to spare and is filled with '#', so a NUL found at length - 1
  // must have been written by the call.
  std::u16string text(length + 4, u'#');
  DWORD shortLength = length - 1;
  EXPECT_EQ(manager->SaveProfile(p.Get(), text.data(), &shortLength), ASF_E_BUFFERTOOSMALL);
  DWORD big = length + 4;
  ASSERT_EQ(manager->SaveProfile(p.Get(), text.data(), &big), S_OK);
  // The length goes in as the room available and comes back as the number of characters written,
  // NUL included, so the spare four are gone from it.
  EXPECT_EQ(big, length);
  EXPECT_EQ(text[length - 1], u'\0');
  // The first NUL is also the last character counted: there is none inside the text.
  EXPECT_EQ(std::u16string_view(text.c_str()).size(), length - 1);
  // The profile is checked even when only the length is asked for.
  EXPECT_EQ(manager->SaveProfile(nullptr, nullptr, &length), E_POINTER);
}

}  // namespace
}  // namespace kolvat
