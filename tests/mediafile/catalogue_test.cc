// The system profile catalogue: loading, numbering, selection and what the
// selection reports while no file is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/wmf/system_profiles.h"
#include "platform/xml/xml_document.h"
#include "support/paths.h"
#include "support/writing_rig.h"

namespace kolvat::test {
namespace {

// What a load gives for a file it cannot use as a catalogue, and what a selection gives when the
// catalogue is empty.
constexpr HRESULT kUnexpected = HrFromBits(0x80040300);
// What a selection gives while a file is being written, that is between CreateFile and CloseFile.
constexpr HRESULT kInvalidOperation = HrFromBits(0x80040307);

// Starts at -1, so a getter that writes nothing cannot pass for an emptied catalogue, whose count
// is 0.
LONG Count(WMVFile* f) {
  LONG n = -1;
  f->GetWMVProfileCount(&n);
  return n;
}
LONG Number(WMVFile* f) {
  LONG n = -1;
  f->GetWMVProfileNum(&n);
  return n;
}
// A null BSTR comes back as "<null>", which keeps "no profile selected" apart from an empty name.
std::string Name(WMVFile* f) {
  Bstr name;
  f->GetWMVProfileName(name.Put());
  return name.IsNull() ? "<null>" : name.Utf8();
}

TEST(Catalogue, ConstructionLoadsEverySystemProfile) {
  XmlDocument doc;
  ASSERT_TRUE(doc.Load(SystemProfileFilePath()));
  // The expected count comes from parsing the system file here, independently of the loader under
  // test.
  const long expected = doc.SelectSingleNode(u"PRX").GetElementsByTagName(u"profile").Length();
  // Guards the comparison: a file that parsed to almost nothing could otherwise match an equally
  // empty catalogue.
  ASSERT_GT(expected, 10);
  WriterRig rig;
  EXPECT_EQ(Count(rig.file.Get()), expected);
  // The number already reads 1 before any selection, so only the null name shows that nothing is
  // selected.
  EXPECT_EQ(Number(rig.file.Get()), 1);
  EXPECT_EQ(Name(rig.file.Get()), "<null>");  // nothing selected yet
  // An empty and a null name both mean the system file.
  Bstr empty(u"");
  // The count must stay the same after each reload: a load replaces the catalogue and does not
  // append to it.
  EXPECT_EQ(rig.file->LoadWMVProfileFile(empty.Get()), S_OK);
  EXPECT_EQ(Count(rig.file.Get()), expected);
  EXPECT_EQ(rig.file->LoadWMVProfileFile(nullptr), S_OK);
  EXPECT_EQ(Count(rig.file.Get()), expected);
}

TEST(Catalogue, SelectionIsClampedAndNamed) {
  WriterRig rig;
  Bstr path(WriteCollection("catalogue-clamp", 5));
  ASSERT_EQ(rig.file->LoadWMVProfileFile(path.Get()), S_OK);
  ASSERT_EQ(Count(rig.file.Get()), 5);
  struct Case {
    LONG asked, selected;
  };
  // Numbers run from 1 to the count. With five profiles, 0 and -7 select the first, 6 and 1000000
  // the last, and the call still returns S_OK.
  for (Case c : {Case{0, 1}, Case{-7, 1}, Case{3, 3}, Case{5, 5}, Case{6, 5}, Case{1000000, 5}}) {
    SCOPED_TRACE(c.asked);
    ASSERT_EQ(rig.file->SetWMVProfileNum(c.asked), S_OK);
    EXPECT_EQ(Number(rig.file.Get()), c.selected);
    EXPECT_EQ(Name(rig.file.Get()), "P" + std::to_string(c.selected));
  }
}

TEST(Catalogue, NumberResetsOnCloseButTheNameStays) {
  WriterRig rig;
  Bstr path(WriteCollection("catalogue-close", 4));
  ASSERT_EQ(rig.file->LoadWMVProfileFile(path.Get()), S_OK);
  ASSERT_EQ(rig.file->SetWMVProfileNum(3), S_OK);
  rig.file->SetVideoArrayFormat(32, 32, 25);
  Bstr out("c.wmv");
  ASSERT_EQ(rig.file->CreateFile(out.Get()), S_OK);
  // The refused call must leave the earlier selection of 3 in place.
  EXPECT_EQ(rig.file->SetWMVProfileNum(2), kInvalidOperation);
  EXPECT_EQ(Number(rig.file.Get()), 3);
  ASSERT_EQ(rig.file->CloseFile(), S_OK);
  // Number and name are separate state: after the close the number is 1 while the name is still
  // that of profile 3, so neither can be derived from the other.
  EXPECT_EQ(Number(rig.file.Get()), 1);
  EXPECT_EQ(Name(rig.file.Get()), "P3");
}

TEST(Catalogue, ARootOtherThanPrxEmptiesTheCatalogue) {
  KOLVAT_REQUIRE_TESTDATA();
  WriterRig rig;
  std::string dir = TempDir("catalogue-root");
  const std::string paths[] = {
      TestDataPath("prx/splicer_LowQualityAudio.prx"),  // a single profile: root "profile"
      dir + "/missing.prx",
  };
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    // Refills the catalogue before each bad load, so the count of 0 below shows that the failed
    // load emptied it.
    ASSERT_EQ(rig.file->LoadWMVProfileFile(nullptr), S_OK);
    Bstr name(p);
    EXPECT_EQ(rig.file->LoadWMVProfileFile(name.Get()), kUnexpected);
    EXPECT_EQ(LastErrorDescription(), "Unexpected error.");
    EXPECT_EQ(Count(rig.file.Get()), 0);
    // With no profiles there is nothing to clamp to, so even number 1 is an error.
    EXPECT_EQ(rig.file->SetWMVProfileNum(1), kUnexpected);
  }
  // The count test comes before the state test.
  rig.file->SetVideoArrayFormat(32, 32, 25);
  // The loop left the catalogue empty; without this reload the selection needed before CreateFile
  // would fail.
  ASSERT_EQ(rig.file->LoadWMVProfileFile(nullptr), S_OK);
  ASSERT_EQ(rig.file->SetWMVProfileNum(1), S_OK);
  Bstr out("d.wmv");
  ASSERT_EQ(rig.file->CreateFile(out.Get()), S_OK);
  Bstr bad(paths[0]);
  // A failed load empties the catalogue even while a file is being written. The selection after it
  // would give kInvalidOperation if the state were tested first.
  EXPECT_EQ(rig.file->LoadWMVProfileFile(bad.Get()), kUnexpected);
  EXPECT_EQ(rig.file->SetWMVProfileNum(1), kUnexpected);
}

TEST(Catalogue, AFileRewrittenUnderItsNameIsReadAgain) {
  WriterRig rig;
  const std::string path = WriteCollection("catalogue-reread", 3);
  Bstr name(path);
  ASSERT_EQ(rig.file->LoadWMVProfileFile(name.Get()), S_OK);
  EXPECT_EQ(Count(rig.file.Get()), 3);
  // Another count, then the same size with other names: each load reads
  // what the file holds now, also in another object.
  namespace fs = std::filesystem;
  fs::copy_file(WriteCollection("catalogue-reread-5", 5), path, fs::copy_options::overwrite_existing);
  ASSERT_EQ(rig.file->LoadWMVProfileFile(name.Get()), S_OK);
  EXPECT_EQ(Count(rig.file.Get()), 5);
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The P is the seventh character of the match, hence offset 6. Swapping one letter for another
  // keeps the file size, so a size check alone could not notice the change.
  for (std::size_t at = text.find("name=\"P"); at != std::string::npos; at = text.find("name=\"P", at + 1))
    text[at + 6] = 'Q';
  // The temporary stream is closed at the end of this statement, so the new text is on disk before
  // the next load.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  WriterRig other;
  ASSERT_EQ(other.file->LoadWMVProfileFile(name.Get()), S_OK);
  ASSERT_EQ(Count(other.file.Get()), 5);
  ASSERT_EQ(other.file->SetWMVProfileNum(2), S_OK);
  EXPECT_EQ(Name(other.file.Get()), "Q2");
}

TEST(Catalogue, LoadsAtMostATableOfProfiles) {
  WriterRig rig;
  Bstr path(WriteCollection("catalogue-big", 1200));
  ASSERT_EQ(rig.file->LoadWMVProfileFile(path.Get()), S_OK);
  // Of 1200 profiles the first 1000 are kept; asking for 5000 then clamps to P1000, not P1200.
  EXPECT_EQ(Count(rig.file.Get()), 1000);
  ASSERT_EQ(rig.file->SetWMVProfileNum(5000), S_OK);
  EXPECT_EQ(Name(rig.file.Get()), "P1000");
}

TEST(Catalogue, SelectedProfileIsReportedWhileClosed) {
  // On the real writer the flags follow the writer's inputs for the profile.
  ScriptedRuntime runtime;
  WMVFile* raw = nullptr;
  ASSERT_EQ(WMVFile::Create(runtime, &raw), S_OK);
  ComPtr<WMVFile> file = ComPtr<WMVFile>::Adopt(raw);
  Bstr audioOnly(WriteCollection("catalogue-audio", 1, /*audio=*/true));
  ASSERT_EQ(file->LoadWMVProfileFile(audioOnly.Get()), S_OK);
  ASSERT_EQ(file->SetWMVProfileNum(1), S_OK);
  // The start values differ from the expected ones (-1 is VARIANT_TRUE), so a getter that leaves
  // its argument alone fails the test.
  VARIANT_BOOL hasAudio = 0, hasVideo = -1;
  LONG width = -1, frequency = 0, channels = 0, bitrate = 0;
  double rate = -1;
  file->get_hasAudio(&hasAudio);
  file->get_hasVideo(&hasVideo);
  file->get_videoWidth(&width);
  file->get_videoFrameRate(&rate);
  file->get_audioFrequency(&frequency);
  file->get_audioChannels(&channels);
  file->get_audioBitrate(&bitrate);
  EXPECT_EQ(hasAudio, VARIANT_TRUE);
  EXPECT_EQ(hasVideo, VARIANT_FALSE);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(rate, 0.0);
  EXPECT_EQ(frequency, 44100);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bitrate, 64016);

  // Same object and same variables: they still hold the audio-only results, so each getter must
  // overwrite them with the new selection's values.
  Bstr videoOnly(WriteCollection("catalogue-video", 1));
  ASSERT_EQ(file->LoadWMVProfileFile(videoOnly.Get()), S_OK);
  ASSERT_EQ(file->SetWMVProfileNum(1), S_OK);
  file->get_hasAudio(&hasAudio);
  file->get_hasVideo(&hasVideo);
  file->get_videoWidth(&width);
  file->get_videoFrameRate(&rate);
  EXPECT_EQ(hasAudio, VARIANT_FALSE);
  EXPECT_EQ(hasVideo, VARIANT_TRUE);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(rate, 25.0);
}

}  // namespace
}  // namespace kolvat::test
