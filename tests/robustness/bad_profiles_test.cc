// Hostile profile documents, given to the three members that parse profile
// XML: KolvatProfileManager::LoadProfiles and WMVFile::LoadWMVProfileFile (as
// collection files) and the runtime's LoadProfileByData (as one profile
// text). Each answers with its documented result and loads a good document
// afterwards.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/wmf/profile.h"
#include "robustness/robustness_util.h"

namespace kolvat::test {
namespace {

// The first profile of the system collection: audio and video streams named
// "Audio" and "Video", so every summary field is read from it.
std::string GoodProfile() {
  std::vector<char> bytes = ReadBytes(SourcePath("data/WMSysPr9.prx"));
  std::string text(bytes.begin(), bytes.end());
  // Both tags are searched from the start of the text, so the slice runs from the first opening
  // tag to the first closing one. The 10 added below is the length of `</profile>`, which keeps
  // the closing tag in the result.
  const std::size_t begin = text.find("<profile"), end = text.find("</profile>");
  // ASSERT_NE cannot be used in a function that returns a value. If the tag is absent, substr
  // throws for the out-of-range position.
  EXPECT_NE(begin, std::string::npos);
  return text.substr(begin, end + 10 - begin);
}

// Both collection loaders want this PRX wrapper: the rows that leave it out, or leave it unclosed,
// are expected to be refused.
std::string Collection(const std::string& body) { return "<PRX>\r\n" + body + "\r\n</PRX>"; }

// Every number in a profile replaced by `value`.
std::string WithNumbers(const std::string& profile, const std::string& value) {
  // Only values made up wholly of digits, with an optional minus, match: version="589824" becomes
  // version="2147483648", while names and values with a decimal point stay. The replacement is a
  // regex format string, so a `$` in `value` would not be taken literally.
  return std::regex_replace(profile, std::regex("=\"-?[0-9]+\""), "=\"" + value + "\"");
}

// Wraps `inner` in `depth` elements. Each level costs 7 bytes, 3 for the opening tag and 4 for the
// closing one, so 10,000 levels add 70,000 bytes.
std::string Nested(int depth, const std::string& inner) {
  std::string s;
  s.reserve(depth * 7 + inner.size());
  for (int i = 0; i < depth; ++i) s += "<a>";
  s += inner;
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// Gives only the prolog; the caller appends the document element, whose name should be `root`.
// Each entity refers ten times to the one before it, so lol1 stands for 10 copies of "lol" and
// lol9 for 10^9, about 3 GB of text from a prolog under 1 KB.
std::string BillionLaughs(const std::string& root) {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n <!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    doc += " <!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&lol" + std::to_string(i - 1) + ";";
    doc += "\">\n";
  }
  return doc + "]>\n";
}

// One document with the results expected of both collection loaders. The two defaulted members let
// a row stop after `profiles`.
struct XmlCase {
  std::string label;
  std::string collection;  // as a collection file
  bool collectionLoads;    // LoadProfiles S_OK (else S_FALSE), LoadWMVProfileFile S_OK (else ErrUnexpected)
  // Also the count expected when LoadProfiles fails on a row marked beyondTable, since the table
  // then keeps what fitted.
  LONG profiles;           // entries after a successful load
  bool runtimeAccepts = true;  // the runtime makes a profile of the stored text
  // More profiles than a collection holds: LoadProfiles keeps the first
  // 1000 and fails with the generic error; the catalogue just takes 1000.
  bool beyondTable = false;
};

// The rows sit on both sides of each limit: 1,000 profiles fill the table and 1,001 overrun it by
// one.
std::vector<XmlCase> CollectionCases() {
  const std::string good = GoodProfile();
  auto repeated = [&](int n) {
    std::string body;
    body.reserve(good.size() * n);
    for (int i = 0; i < n; ++i) body += good;
    return body;
  };
  std::string withNul = good;
  // `name="` takes 6 characters, so offset 8 puts the NUL after the second character of the value:
  // "abcd" would become "ab", NUL, "cd". The count-and-character form of insert is needed because
  // a "\0" literal would count as an empty string.
  withNul.insert(withNul.find("name=") + 8, 1, '\0');
  // lol9 is defined only by the prolog, so this text has to follow BillionLaughs in the same
  // document.
  const std::string laughs = "<profile version=\"589824\" name=\"&lol9;\"></profile>";
  // The binary row passes its length, 16, because a string built from the bare literal would end
  // at the first NUL, after 8 bytes.
  return {
      {"not XML", "this is not XML <<< >>>", false, 0},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), false, 0},
      {"an empty file", "", false, 0},
      {"XML with no PRX", "<profiles>" + good + "</profiles>", false, 0},
      {"a single profile", good, false, 0},
      {"an unclosed PRX", "<PRX>" + good, false, 0},
      {"a PRX of 1,000 profiles", Collection(repeated(1000)), true, KolvatProfileManager::kMaxProfiles},
      {"a PRX of 1,001 profiles", Collection(repeated(1001)), true, KolvatProfileManager::kMaxProfiles, true, true},
      {"a PRX of 20,000 profiles", Collection(repeated(20000)), true, KolvatProfileManager::kMaxProfiles, true, true},
      // A number that does not fit its field refuses the file, as it is read.
      {"numbers of 2^31", Collection(WithNumbers(good, "2147483648")), false, 0},
      {"numbers of -2^31", Collection(WithNumbers(good, "-2147483648")), false, 0},
      {"numbers of 2^32", Collection(WithNumbers(good, "4294967296")), false, 0},
      {"numbers of 2^63", Collection(WithNumbers(good, "9223372036854775808")), false, 0},
      {"numbers of -2^63", Collection(WithNumbers(good, "-9223372036854775808")), false, 0},
      {"numbers of 2^64", Collection(WithNumbers(good, "18446744073709551616")), false, 0},
      {"numbers of 20 digits", Collection(WithNumbers(good, "99999999999999999999")), false, 0},
      {"a channel count of 2^16", Collection(std::regex_replace(good, std::regex("nChannels=\"[0-9]+\""),
                                                                "nChannels=\"65536\"")), false, 0},
      {"NUL bytes between profiles", Collection(good + std::string(1, '\0') + good + std::string(3, '\0')), true, 2},
      {"a NUL byte inside a name", Collection(withNul), true, 1},
      {"10,000 nested elements", Collection(Nested(10000, good)), false, 0},
      {"a billion laughs", BillionLaughs("PRX") + Collection(laughs), true, 1},
  };
}

// One manager serves all rows, and a good collection is loaded after each. A refused row must
// therefore also empty the table the previous round filled, or the count check below fails.
TEST(BadProfiles, LoadProfiles) {
  const std::string dir = TempDir("bad-collections");
  ComPtr<KolvatProfileManager> manager = NewProfileManager();
  for (const XmlCase& c : CollectionCases()) {
    SCOPED_TRACE(c.label);
    const std::string name = dir + "/case.prx";
    WriteBytes(name, c.collection);
    const HRESULT loaded = manager->LoadProfiles(Bstr(name).Get());
    if (c.beyondTable) {
      ExpectResult(loaded, HrFromBits(0x8004FFF6), "Unknown Error");
    } else {
      // S_FALSE is a success code, so SUCCEEDED could not tell a refused file from a loaded one;
      // the exact codes are compared.
      EXPECT_EQ(Describe(loaded), Describe(c.collectionLoads ? S_OK : S_FALSE));
    }
    // Starting at -1 exposes a getter that writes nothing, as 0 is a valid answer here.
    LONG count = -1;
    manager->get_profileCount(&count);
    EXPECT_EQ(count, c.collectionLoads ? c.profiles : 0);
    // Entries are numbered from 0 here, so a full table ends at 999; WMVFile numbers its profiles
    // from 1.
    for (LONG i = 0; i < count; ++i) {
      ASSERT_EQ(manager->put_profileNum(i), S_OK);
      Bstr shown;
      LONG width = 0;
      if (c.runtimeAccepts) {
        EXPECT_EQ(manager->get_profileName(shown.Put()), S_OK);
        EXPECT_LT(SysStringLen(shown.Get()), 200u) << "entities must not expand";
      } else {
        ExpectResult(manager->get_profileName(shown.Put()), HrFromBits(0x8004FFF6), "Unknown Error");
      }
      // Asked in both branches: the width has to be readable even where the runtime refuses the
      // profile text and the name fails.
      EXPECT_EQ(manager->get_videoWidth(&width), S_OK);
    }
    // A good collection still loads.
    EXPECT_EQ(manager->LoadProfiles(Bstr(SourcePath("data/WMSysPr9.prx")).Get()), S_OK);
    manager->get_profileCount(&count);
    EXPECT_GT(count, 0);
  }
}

TEST(BadProfiles, LoadWMVProfileFile) {
  const std::string dir = TempDir("bad-catalogues");
  ComPtr<WMVFile> file = NewWMVFile();
  for (const XmlCase& c : CollectionCases()) {
    SCOPED_TRACE(c.label);
    const std::string name = dir + "/case.prx";
    WriteBytes(name, c.collection);
    // beyondTable is not consulted: 1,001 profiles give S_OK here and a count of 1000, where
    // LoadProfiles reports an error.
    ExpectResult(file->LoadWMVProfileFile(Bstr(name).Get()), c.collectionLoads ? S_OK : kUnexpected,
                 "Unexpected error.");
    LONG count = -1;
    file->GetWMVProfileCount(&count);
    EXPECT_EQ(count, c.collectionLoads ? c.profiles : 0);
    if (count > 0) {
      // Numbers start at 1, so `count` selects the last profile, the one at the table's edge when
      // it is full.
      ExpectResult(file->SetWMVProfileNum(count), c.runtimeAccepts ? S_OK : kUnexpected, "Unexpected error.");
      Bstr shown;
      EXPECT_EQ(file->GetWMVProfileName(shown.Put()), S_OK);
      EXPECT_LT(SysStringLen(shown.Get()), 200u);
    }
    // The system catalogue loads again, and a file still opens.
    EXPECT_EQ(file->LoadWMVProfileFile(nullptr), S_OK);
    file->GetWMVProfileCount(&count);
    EXPECT_GT(count, 0);
    ExpectGoodFileReads(file.Get());
  }
}

TEST(BadProfiles, NamesThatAreNotFiles) {
  const std::string dir = TempDir("not-files");
  // The directory and the device exist but hold no document, and must end like the missing file.
  const std::string names[] = {dir, dir + "/missing.prx", "", "/dev/null"};
  ComPtr<KolvatProfileManager> manager = NewProfileManager();
  ComPtr<WMVFile> file = NewWMVFile();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(manager->LoadProfiles(Bstr(name).Get()), S_FALSE);
    LONG count = -1;
    manager->get_profileCount(&count);
    EXPECT_EQ(count, 0);
    if (!name.empty()) {  // an empty name means the system catalogue
      ExpectResult(file->LoadWMVProfileFile(Bstr(name).Get()), kUnexpected, "Unexpected error.");
      file->GetWMVProfileCount(&count);
      EXPECT_EQ(count, 0);
      // 1 is the lowest valid number, so its refusal shows that nothing can be selected from an
      // empty catalogue.
      ExpectResult(file->SetWMVProfileNum(1), kUnexpected, "Unexpected error.");
    }
  }
  // Null is no shorthand here, unlike in LoadWMVProfileFile, where it loads the system catalogue.
  EXPECT_EQ(manager->LoadProfiles(nullptr), S_FALSE);
}

TEST(BadProfiles, LoadProfileByData) {
  ComPtr<IWMProfileManager> manager;
  ASSERT_EQ(DefaultRuntime().WMCreateProfileManager(manager.Put()), S_OK);
  const std::string good = GoodProfile();
  std::string withNul = good;
  // The text is later passed as a NUL-terminated pointer, so the parser sees it end inside the
  // name's quotes. The collection loaders accept the same bytes from a file.
  withNul.insert(withNul.find("name=") + 8, 1, '\0');
  struct Case {
    std::string label;
    std::string text;
    HRESULT want;
  };
  const Case cases[] = {
      {"not XML", "this is not XML <<< >>>", NS_E_INVALID_DATA},
      {"empty", "", NS_E_INVALID_DATA},
      {"a collection, not a profile", Collection(good), NS_E_INVALID_DATA},
      {"numbers beyond 32 bits", WithNumbers(good, "99999999999999999999"), NS_E_INVALID_DATA},
      {"negative numbers beyond 32 bits", WithNumbers(good, "-9999999999"), NS_E_INVALID_DATA},
      {"cut short at a NUL", withNul, NS_E_INVALID_DATA},
      // Refused by the XML service's depth limit, as a collection file is.
      {"10,000 nested elements", "<profile version=\"589824\" name=\"deep\">" + Nested(10000, "") + "</profile>",
       NS_E_INVALID_DATA},
      {"a billion laughs", BillionLaughs("profile") + "<profile version=\"589824\" name=\"&lol9;\"></profile>", S_OK},
  };
  // One field at a time, at the edges of 16, 32 and 64 bits: a field takes
  // what its bits spell, signed or not (files write unsigned fields signed),
  // and a number beyond refuses the text.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // nChannels takes -32768 to 65535 and nSamplesPerSec -2147483648 to 4294967295. The far larger
  // values catch a parser that wraps before it checks: 2^64 cut to 64 bits would be 0 and look
  // valid.
  const struct {
    const char* field;
    const char* value;
    HRESULT want;
  } numbers[] = {
      {"nChannels", "65535", S_OK},
      {"nChannels", "-32768", S_OK},
      {"nChannels", "65536", NS_E_INVALID_DATA},
      {"nChannels", "-32769", NS_E_INVALID_DATA},
      {"nChannels", "2147483648", NS_E_INVALID_DATA},
      {"nChannels", "-9223372036854775808", NS_E_INVALID_DATA},
      {"nSamplesPerSec", "4294967295", S_OK},
      {"nSamplesPerSec", "-2147483648", S_OK},
      {"nSamplesPerSec", "4294967296", NS_E_INVALID_DATA},
      {"nSamplesPerSec", "-2147483649", NS_E_INVALID_DATA},
      {"nSamplesPerSec", "9223372036854775808", NS_E_INVALID_DATA},
      {"bitrate", "4294967296", NS_E_INVALID_DATA},
      {"bitrate", "18446744073709551616", NS_E_INVALID_DATA},
      {"bitrate", "-9223372036854775808", NS_E_INVALID_DATA},
  };
  // Only the first match is replaced, so a single field is out of range. Were the field not found,
  // the good text would come back unchanged and the rows that expect a refusal would fail.
  for (const auto& n : numbers)
    all.push_back({std::string(n.field) + " " + n.value,
                   std::regex_replace(good, std::regex(std::string(n.field) + "=\"[0-9]+\""),
                                      std::string(n.field) + "=\"" + n.value + "\"",
                                      std::regex_constants::format_first_only),
                   n.want});
  for (const Case& c : all) {
    SCOPED_TRACE(c.label);
    const std::u16string text = Utf8ToUtf16(c.text);
    ComPtr<IWMProfile> profile;
    EXPECT_EQ(Describe(manager->LoadProfileByData(text.c_str(), profile.Put())), Describe(c.want));
    // The out pointer must agree with the result: a profile on success, null on failure.
    EXPECT_EQ(profile.Get() != nullptr, SUCCEEDED(c.want));
    if (profile) {
      DWORD length = 0;
      // A null buffer asks for the length alone, so an expanded name would show up without being
      // copied.
      EXPECT_EQ(profile->GetName(nullptr, &length), S_OK);
      EXPECT_LT(length, 200u) << "entities must not expand";
    }
    ComPtr<IWMProfile> again;
    EXPECT_EQ(manager->LoadProfileByData(Utf8ToUtf16(good).c_str(), again.Put()), S_OK);
  }
  ComPtr<IWMProfile> none;
  EXPECT_EQ(manager->LoadProfileByData(nullptr, none.Put()), E_INVALIDARG);
  // The text pointer is valid here, so E_POINTER can only concern the missing place for the
  // result.
  EXPECT_EQ(manager->LoadProfileByData(u"<profile/>", nullptr), E_POINTER);
}

}  // namespace
}  // namespace kolvat::test
