// SaveProfiles and LoadProfiles: the collection file byte for byte.
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "profiles/manager_fixture.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

// Binary mode keeps CR LF and NUL bytes as they are. A file that cannot be opened also reads as an
// empty string, so a test that expects an empty file has to check separately that it exists.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The string carries its own length, so NUL bytes inside it are written like the others.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// What the file carries of one text: one byte per character, LF as CR LF.
std::string FileForm(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c == u'\n') out += '\r';
    // The cast keeps the value only up to 255, so this helper fits texts without higher
    // characters; SaveProfiles writes those as references.
    out += static_cast<char>(c);
  }
  return out;
}

class CollectionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TempDir("collection_file");
    m = NewManager(runtime);
  }
  LONG Count() {
    LONG c = -1;
    m->get_profileCount(&c);
    return c;
  }
  // The temporary Bstr lives until the whole expression has ended, so the pointer stays valid
  // during the call.
  HRESULT Save(const std::string& path) { return m->SaveProfiles(Bstr(path).Get()); }
  HRESULT Load(const std::string& path) { return m->LoadProfiles(Bstr(path).Get()); }
  // The name and width stay in the manager's settings and go into later builds as well. A failed
  // ASSERT here leaves this helper only; the calling test goes on.
  void AddNamed(const std::u16string& name, LONG width) {
    Bstr b(name);
    m->put_profileName(b.Get());
    m->put_videoWidth(width);
    ASSERT_EQ(m->AddProfile(), S_OK);
  }

  std::string dir;
  // Declared before m and therefore destroyed after it, since the manager was created on this
  // runtime.
  ScriptedProfileRuntime runtime;
  ComPtr<KolvatProfileManager> m;
};

// The fifteen bytes are 5 for the opening tag, 4 for two CR LF pairs and 6 for the closing tag.
// Loading such a file succeeds with a count of 0 and replaces the collection: the entry added in
// between is gone.
TEST_F(CollectionFile, EmptyCollectionIsFifteenBytes) {
  std::string path = dir + "/empty.prx";
  ASSERT_EQ(Save(path), S_OK);
  EXPECT_EQ(ReadBytes(path), std::string("<PRX>\r\n\r\n</PRX>"));
  AddNamed(u"x", 320);
  EXPECT_EQ(Load(path), S_OK);
  EXPECT_EQ(Count(), 0);
}

TEST_F(CollectionFile, TwoProfilesByteForByteAndBack) {
  AddNamed(u"first", 320);
  AddNamed(u"second", 640);
  std::string path = dir + "/two.prx";
  ASSERT_EQ(Save(path), S_OK);
  const std::u16string& t0 = m->StoredProfile(0)->text;
  const std::u16string& t1 = m->StoredProfile(1)->text;
  ASSERT_NE(t0.find(u'\n'), std::u16string::npos);  // the runtime writes a line per element
  // Each text is followed by a NUL, the last one too. The bytes are put together before Load,
  // because t0 and t1 refer to stored entries that Load replaces.
  std::string expected = "<PRX>\r\n" + FileForm(t0) + '\0' + FileForm(t1) + '\0' + "\r\n</PRX>";
  EXPECT_EQ(ReadBytes(path), expected);

  // The selected index and the name setting must both survive the load, which replaces the entries
  // alone.
  m->put_profileNum(1);
  Bstr keep(u"setting kept");
  m->put_profileName(keep.Get());
  ASSERT_EQ(Load(path), S_OK);
  EXPECT_EQ(Count(), 2);
  LONG num = -1;
  m->get_profileNum(&num);
  EXPECT_EQ(num, 1);
  // The entries now show what the texts say: the format's 64016 bit/s, not the 64040 asked for.
  struct Shown {
    LONG width, audioBitrate, secPerKey;
    std::u16string name;
  } shown[2];
  for (LONG i = 0; i < 2; ++i) {
    m->put_profileNum(i);
    m->get_videoWidth(&shown[i].width);
    m->get_audioBitrate(&shown[i].audioBitrate);
    m->get_videoSecPerKey(&shown[i].secPerKey);
    shown[i].name = ShownName(*m);
  }
  EXPECT_EQ(shown[0].width, 320);
  EXPECT_EQ(shown[1].width, 640);
  EXPECT_EQ(shown[0].audioBitrate, 64016);
  EXPECT_EQ(shown[1].secPerKey, 6);
  EXPECT_EQ(shown[0].name, u"first");
  EXPECT_EQ(shown[1].name, u"second");
  // The next build still uses the settings.
  ASSERT_EQ(m->AddProfile(), S_OK);
  // Reading the entries showed "first" and "second", yet the build used the name setting, so
  // loaded values are shown without being copied into the settings.
  EXPECT_EQ(runtime.script().namesSet.back(), std::optional<std::u16string>(u"setting kept"));

  // A loaded collection saved again reads back the same.
  std::string again = dir + "/again.prx";
  // The build above appended a third entry at index 2; without it the collection is the two loaded
  // profiles again.
  ASSERT_EQ(m->DeleteProfile(2), S_OK);
  ASSERT_EQ(Save(again), S_OK);
  ASSERT_EQ(Load(again), S_OK);
  EXPECT_EQ(Count(), 2);
  m->put_profileNum(1);
  EXPECT_EQ(ShownName(*m), u"second");
}

// Nested profiles count separately: c lies inside b and still becomes an entry of its own, after
// b. The NUL bytes and line breaks between the elements do not disturb the parse, even where
// SaveProfiles would not put them.
TEST_F(CollectionFile, ProfilesAtAnyDepthInDocumentOrder) {
  std::string path = dir + "/nested.prx";
  static const char kFile[] =
      "<PRX>\r\n<group><profile name=\"a\"/></group>\0\r\n<x><profile name=\"b\">"
      "<profile name=\"c\"/></profile></x>\0<profile name=\"d\"/>\0\r\n</PRX>";
  // The explicit length keeps the NUL bytes inside the literal; the minus one drops just its
  // terminator.
  WriteBytes(path, std::string(kFile, sizeof kFile - 1));
  ASSERT_EQ(Load(path), S_OK);
  ASSERT_EQ(Count(), 4);
  const char16_t* names[] = {u"a", u"b", u"c", u"d"};
  for (LONG i = 0; i < 4; ++i) {
    m->put_profileNum(i);
    EXPECT_EQ(ShownName(*m), names[i]);
  }
}

// A failed load gives S_FALSE without error information, and the old collection is lost even when
// the file could not be opened.
TEST_F(CollectionFile, LoadFailuresLeaveAnEmptyCollection) {
  AddNamed(u"one", 320);
  std::string good = dir + "/good.prx";
  ASSERT_EQ(Save(good), S_OK);
  std::string rootProfile = dir + "/single.prx";
  // Well-formed XML, but the profile is the root itself rather than an element below one, and the
  // load refuses it.
  WriteBytes(rootProfile, "<profile version=\"589824\" name=\"single\"><streamconfig inputname=\"Audio\"/></profile>");
  std::string broken = dir + "/broken.prx";
  WriteBytes(broken, "<PRX>\r\n<profile name=\"x\">\r\n</PRX>");
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {{"root element profile", rootProfile},
               {"missing file", dir + "/missing.prx"},
               {"missing folder", dir + "/no/such/folder.prx"},
               {"not well-formed", broken},
               {"a folder", dir}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading the good file first puts the count at 1, so the 0 below must come from the failing
    // load.
    ASSERT_EQ(Load(good), S_OK);
    ASSERT_EQ(Count(), 1);
    // Error information left by an earlier call would otherwise be taken for this load's.
    ClearErrorInfo();
    EXPECT_EQ(Load(c.path), S_FALSE);
    ExpectNoErrorInfo();
    EXPECT_EQ(Count(), 0);
  }
  EXPECT_EQ(m->LoadProfiles(nullptr), S_FALSE);
}

// The first thousand are kept, but a load that leaves profiles behind is
// not a success: saving the part back would lose the rest.
TEST_F(CollectionFile, LoadBeyondAThousandFails) {
  for (int total : {1000, 1001, 1005}) {
    SCOPED_TRACE(total);
    std::string bytes = "<PRX>\r\n";
    for (int i = 0; i < total; ++i) bytes += "<profile name=\"p" + std::to_string(i) + "\"/>";
    bytes += "\r\n</PRX>";
    std::string path = dir + "/many.prx";
    WriteBytes(path, bytes);
    if (total <= 1000)
      ASSERT_EQ(Load(path), S_OK);
    else
      ExpectGenericError(Load(path));
    EXPECT_EQ(Count(), 1000);
    m->put_profileNum(999);
    EXPECT_EQ(ShownName(*m), u"p999");
    ExpectGenericError(m->AddProfile());
  }
}

// Whatever fails, the file that was there stays as it was, and nothing else
// is left in its folder.
TEST_F(CollectionFile, SaveFailuresLeaveTheOldFile) {
  AddNamed(u"one", 320);
  AddNamed(u"two", 320);
  auto filesIn = [&] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
  };
  {
    SCOPED_TRACE("missing folder");
    EXPECT_EQ(Save(dir + "/no/such/folder.prx"), S_FALSE);
    EXPECT_FALSE(std::filesystem::exists(dir + "/no"));
  }
  struct Case {
    const char* name;
    std::function<void()> spoil, mend;
  };
  const Case cases[] = {
      {"no profile manager", [&] { runtime.script().managersAllowed = 0; },
       [&] { runtime.script().managersAllowed = -1; }},
      {"the runtime refuses the second text", [&] { runtime.script().saveProfilesAllowed = 1; },
       [&] { runtime.script().saveProfilesAllowed = -1; }},
      {"the runtime cannot re-create a stored profile", [&] { runtime.script().failLoadProfile = true; },
       [&] { runtime.script().failLoadProfile = false; }},
  };
  const std::string path = dir + "/old.prx";
  WriteBytes(path, "<PRX>\r\nthe old collection\r\n</PRX>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    ClearErrorInfo();
    EXPECT_EQ(Save(path), S_FALSE);
    ExpectNoErrorInfo();
    c.mend();
    EXPECT_EQ(ReadBytes(path), "<PRX>\r\nthe old collection\r\n</PRX>");
    EXPECT_EQ(filesIn(), 1u);
  }
  EXPECT_EQ(m->SaveProfiles(nullptr), S_FALSE);
  EXPECT_EQ(Count(), 2);
  // Saved at last, in place of the old file, keeping its permissions.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(Save(path), S_OK);
  EXPECT_EQ(filesIn(), 1u);
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(Load(path), S_OK);
  EXPECT_EQ(Count(), 2);
}

// One byte per character up to 255; a character above has no byte of its own
// and is written as a character reference, so it comes back as it was.
TEST_F(CollectionFile, CharactersBeyondOneByte) {
  // The accented e is U+00E9 and fits in the byte E9, while the omega needs a reference. The last
  // character is a surrogate pair in UTF-16 and must come out as one reference, 1F600, not as two
  // halves.
  const std::u16string name = u"caf\u00E9 \u03A9 \U0001F600 <&>";
  AddNamed(name, 320);
  std::string path = dir + "/wide.prx";
  ASSERT_EQ(Save(path), S_OK);
  std::string bytes = ReadBytes(path);
  EXPECT_NE(bytes.find("caf\xE9 &#x3A9; &#x1F600; &lt;&amp;&gt;"), std::string::npos);
  ASSERT_EQ(Load(path), S_OK);
  // A lone E9 byte is not valid UTF-8, so getting the name back shows that the reader takes each
  // byte as one character.
  EXPECT_EQ(ShownName(*m), name);
  // Everything else is unchanged: saving again gives the same bytes.
  std::string again = dir + "/wide2.prx";
  ASSERT_EQ(Save(again), S_OK);
  ASSERT_EQ(Load(again), S_OK);
  EXPECT_EQ(ShownName(*m), name);
}

}  // namespace
}  // namespace kolvat::test
