// The system profile collection shipped in data/: a "PRX" document of
// profiles exactly as the runtime renders them.
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/profile_test_util.h"
#include "platform/xml/xml_document.h"
#include "support/paths.h"

namespace kolvat {
namespace {

// Loads the collection's profiles through the profile manager and saves them again. The saved text
// must occur literally in the file, so a change of white space or attribute order in the data
// would fail here. The loop also gathers versions, names and widths, which are checked as a whole
// afterwards.
TEST(ProfileSystemCollectionTest, ProfilesAreTheRuntimesOwnTexts) {
  std::string path = test::SourcePath("data/WMSysPr9.prx");
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string file = Utf8ToUtf16(bytes);

  XmlDocument doc;
  ASSERT_TRUE(doc.Load(path)) << doc.LastError();
  XmlElement prx = doc.SelectSingleNode(u"PRX");
  ASSERT_TRUE(prx);
  XmlNodeList profiles = prx.GetElementsByTagName(u"profile");
  EXPECT_GE(profiles.Length(), 20);
  EXPECT_LE(profiles.Length(), 40);

  auto manager = test::NewProfileManager();
  std::set<WMT_VERSION> versions;
  std::set<std::u16string> names;
  // smallest starts at 1073741824 so that the first video width replaces it.
  int audioOnly = 0, videoOnly = 0, smallest = 1 << 30, largest = 0;
  for (long i = 0; i < profiles.Length(); ++i) {
    XmlElement element = profiles.Item(i);
    SCOPED_TRACE(Utf16ToUtf8(element.GetAttribute(u"name").value_or(u"?")));
    ComPtr<IWMProfile> p;
    ASSERT_EQ(manager->LoadProfileByData(element.Xml().c_str(), p.Put()), S_OK);
    std::u16string text = test::SaveText(manager.Get(), p.Get());
    // A search, not a comparison, because the file holds all the profiles in one text.
    EXPECT_NE(file.find(text), std::u16string::npos) << "not as SaveProfile renders it";

    WMT_VERSION version{};
    p->GetVersion(&version);
    versions.insert(version);
    EXPECT_TRUE(names.insert(test::NameOf(p.Get())).second) << "names are unique";

    bool audio = false, video = false;
    XmlNodeList streams = element.GetElementsByTagName(u"streamconfig");
    for (long s = 0; s < streams.Length(); ++s) {
      XmlElement stream = streams.Item(s);
      std::u16string input = stream.GetAttribute(u"inputname").value_or(u"");
      // ReadProfileSummary matches these two names exactly, so a stream called anything else would
      // go unseen there; here it counts as a failure.
      if (input == u"Audio") {
        audio = true;
      } else if (input == u"Video") {
        video = true;
        int width = std::stoi(Utf16ToUtf8(stream.SelectSingleNode(u"wmmediatype")
                                              .SelectSingleNode(u"videoinfoheader")
                                              .SelectSingleNode(u"rctarget")
                                              .GetAttribute(u"right")
                                              .value_or(u"0")));
        smallest = std::min(smallest, width);
        largest = std::max(largest, width);
      } else {
        ADD_FAILURE() << "connection name " << Utf16ToUtf8(input);
      }
    }
    EXPECT_TRUE(audio || video);
    // The bool adds 0 or 1; a profile with both kinds counts in neither total.
    audioOnly += audio && !video;
    videoOnly += video && !audio;
  }
  EXPECT_EQ(versions, (std::set<WMT_VERSION>{WMT_VER_7_0, WMT_VER_8_0, WMT_VER_9_0}));
  EXPECT_GT(audioOnly, 0);
  EXPECT_GT(videoOnly, 0);
  EXPECT_EQ(smallest, 160);
  EXPECT_EQ(largest, 1280);
}

}  // namespace
}  // namespace kolvat
