/*
 * Checks how SetErrorInfoFor picks its HRESULT, description, source and help data from its
 * arguments, and that the class identifiers are distinct. A call leaves one pending error, which
 * Take removes and returns; the returned HRESULT is checked apart from it. The fixture clears the
 * pending error around each of its tests so that none leaks into the next.
 */
#include "errors/set_error_info.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/class_ids.h"

namespace kolvat {
namespace {

class SetErrorInfoForTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override { SetErrorInfo(0, nullptr); }
  ErrorDetails Take() {
    ErrorDetails d;
    // A non-fatal check, as the fatal form cannot be used in a function that returns a value.
    EXPECT_TRUE(TakeErrorDetails(&d));
    return d;
  }
};

// The profile manager's one way of failing: resource 0xFFF6, which the
// component's table lacks.
TEST_F(SetErrorInfoForTest, ProfileManagerFailureIsUnknownError) {
  HRESULT hr = SetErrorInfoFor(CLSID_KolvatProfileManager, ErrorDescription::Resource(0xFFF6), 0,
                               nullptr, GUID_NULL, 0, &ComponentStrings());
  // With an HRESULT argument of 0 the result is 0x80040000 plus the resource number, even though
  // the text was not found.
  EXPECT_EQ(static_cast<std::uint32_t>(hr), 0x8004FFF6u);
  ErrorDetails d = Take();
  EXPECT_EQ(d.description, u"Unknown Error");
  EXPECT_EQ(d.source, u"KolvatWMVFile.KolvatProfileManager.1");
  EXPECT_EQ(d.guid, GUID_NULL);
}

TEST_F(SetErrorInfoForTest, ResourceNumbersAreLookedUpInTheModule) {
  HRESULT hr = SetErrorInfoFor(CLSID_WMVFile, ErrorDescription::Resource(kProjectNameResource), 0, nullptr,
                               IID_IWMVFile, 0, &ComponentStrings());
  // The low word 0x64 is the resource number, 100.
  EXPECT_EQ(static_cast<std::uint32_t>(hr), 0x80040064u);
  EXPECT_EQ(Take().description, u"KolvatWMVFile");

  // Without a module nothing is found; a given HRESULT is kept.
  hr = SetErrorInfoFor(CLSID_WMVFile, ErrorDescription::Resource(kProjectNameResource), 0, nullptr, IID_IWMVFile,
                       E_FAIL, nullptr);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(Take().description, u"Unknown Error");
}

TEST_F(SetErrorInfoForTest, LongResourceTextIsCutAt1023Characters) {
  const std::string longText(1500, 'x');
  // The second entry holds two UTF-8 bytes for one letter, which must come out as one UTF-16 unit.
  const StringResource entries[] = {{7, longText}, {8, "caf\xC3\xA9"}};
  const StringTable table{entries};
  SetErrorInfoFor(CLSID_WMVFile, ErrorDescription::Resource(7), 0, nullptr, GUID_NULL, E_FAIL, &table);
  EXPECT_EQ(Take().description, std::u16string(1023, u'x'));
  SetErrorInfoFor(CLSID_WMVFile, ErrorDescription::Resource(8), 0, nullptr, GUID_NULL, E_FAIL, &table);
  EXPECT_EQ(Take().description, u"caf\u00E9");
}

TEST_F(SetErrorInfoForTest, TextDescriptionWithoutHresultIsDispException) {
  // A text has no resource number to build an HRESULT from, so 0 becomes DISP_E_EXCEPTION.
  HRESULT hr = SetErrorInfoFor(CLSID_WMVFile, ErrorDescription(u"Broken."), 0, nullptr, IID_IWMVFile,
                               0, nullptr);
  EXPECT_EQ(hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Take().description, u"Broken.");
}

TEST_F(SetErrorInfoForTest, UnknownClassHasNoSource) {
  constexpr CLSID kOther = MakeGuid("01234567-89AB-CDEF-0123-456789ABCDEF");
  SetErrorInfoFor(kOther, ErrorDescription(u"x"), 0, nullptr, GUID_NULL, E_FAIL, nullptr);
  EXPECT_TRUE(Take().source.empty());
}

TEST_F(SetErrorInfoForTest, HelpIsSetOnlyWhenFileAndContextAreBothGiven) {
  SetErrorInfoFor(CLSID_WMVFile, ErrorDescription(u"x"), 42, u"help.chm", GUID_NULL, E_FAIL, nullptr);
  ErrorDetails d = Take();
  EXPECT_EQ(d.helpFile, u"help.chm");
  EXPECT_EQ(d.helpContext, 42u);

  SetErrorInfoFor(CLSID_WMVFile, ErrorDescription(u"x"), 42, nullptr, GUID_NULL, E_FAIL, nullptr);
  d = Take();
  EXPECT_TRUE(d.helpFile.empty());
  EXPECT_EQ(d.helpContext, 0u);

  // A context of 0 counts as not given, so the file name is dropped as well.
  SetErrorInfoFor(CLSID_WMVFile, ErrorDescription(u"x"), 0, u"help.chm", GUID_NULL, E_FAIL, nullptr);
  d = Take();
  EXPECT_TRUE(d.helpFile.empty());
}

TEST(ClassIds, ProgIdsAndDistinctGuids) {
  EXPECT_EQ(ProgIdFromClsid(CLSID_WMVFile), u"KolvatWMVFile.WMVFile.1");
  EXPECT_EQ(ProgIdFromClsid(CLSID_KolvatProfileManager), u"KolvatWMVFile.KolvatProfileManager.1");
  EXPECT_FALSE(ProgIdFromClsid(GUID_NULL));
  const GUID all[] = {CLSID_WMVFile, CLSID_KolvatProfileManager, IID_IWMVFile, IID_IKolvatProfileManager,
                      DIID__IWMVFileEvents, LIBID_KolvatWMVFileLib, APPID_KolvatWMVFile};
  // Each of the 21 pairs of the seven identifiers is compared once. The object map and the type
  // library search by GUID and stop at the first match, so a duplicate would hide the later entry.
  for (std::size_t i = 0; i < std::size(all); ++i)
    for (std::size_t j = i + 1; j < std::size(all); ++j) EXPECT_FALSE(all[i] == all[j]) << i << " " << j;
}

}  // namespace
}  // namespace kolvat
