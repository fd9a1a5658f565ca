// Profiles that real tools make and that the real writer must take: frames
// of 2 s with a short buffer window, one or two video streams; and a profile
// with nothing to encode, refused for its format rather than for the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "mediafile/ffmpeg_tools.h"
#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "support/paths.h"
#include "support/writing_rig.h"

namespace kolvat::test {
namespace {

// A UTF-16LE profile file (with or without its byte-order mark) as UTF-8.
std::string ReadProfileText(const std::string& path) {
  // Binary mode keeps the bytes as they are; newline translation would break the two-byte units.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  // Joins byte pairs, low byte first: 41 00 becomes 'A'. The casts to unsigned char stop a byte
  // such as FF from being sign-extended over the high half. An odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  // The mark goes because the text is later placed inside a collection, where it would no longer
  // be at the start.
  if (!text.empty() && text[0] == u'\xFEFF') text.erase(0, 1);
  return Utf16ToUtf8(text);
}

std::string WriteCollectionOf(const std::string& dir, const std::string& profile) {
  const std::string path = dir + "/collection.prx";
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // path is returned. A second call with the same directory overwrites it.
  std::ofstream(path, std::ios::binary) << "<PRX>\n" << profile << "\n</PRX>";
  return path;
}

// The real 320 x 240 video + audio profile, its frames made 2 s long and its
// buffer windows 1.5 s; with a second video stream (number 3) when asked.
std::string SlowProfile(bool twoVideoStreams) {
  std::string p = ReadProfileText(TestDataPath("prx/dsnet_test.prx"));
  // The unit is 100 ns, so 20000000 is 2 s. Both replacements run before the stream is duplicated,
  // so the second video stream carries the same slow values.
  p = std::regex_replace(p, std::regex("avgtimeperframe=\"\\d+\""), "avgtimeperframe=\"20000000\"");
  p = std::regex_replace(p, std::regex("bufferwindow=\"\\d+\""), "bufferwindow=\"1500\"");
  if (twoVideoStreams) {
    std::smatch video;
    // [\s\S] also matches line breaks, which a dot does not, and the lazy *? stops at the first
    // closing tag instead of running into later streams.
    const std::regex videoConfig("<streamconfig majortype=\"\\{73646976[\\s\\S]*?</streamconfig>");
    EXPECT_TRUE(std::regex_search(p, video, videoConfig));
    std::string second = std::regex_replace(video.str(), std::regex("streamnumber=\"\\d+\""), "streamnumber=\"3\"");
    // The match refers to positions inside p, so its text is copied and its end worked out before
    // the insertion changes p. The copy differs from the first stream only in its number.
    p.insert(static_cast<size_t>(video.position() + video.length()), second);
  }
  return p;
}

// The times stay as the text ffprobe prints, so a test compares them exactly, down to the six
// decimals.
struct ProbedFrames {
  int videoStreams = 0;
  std::vector<std::string> times;  // of the packets of the stream that has any
};

// Runs ffprobe twice, once for the stream indexes and once for the packet times. The second run
// lists packets of every video stream together, so if two streams held packets, their times would
// all be in the one list.
ProbedFrames ProbeVideo(const std::string& path) {
  ProbedFrames r;
  std::istringstream streams(RunCommand("ffprobe -v error -select_streams v -show_entries stream=index -of csv=p=0 " +
                                        Quoted(path)));
  for (std::string line; std::getline(streams, line);) r.videoStreams += !line.empty();
  std::istringstream packets(RunCommand("ffprobe -v error -select_streams v -show_entries packet=pts_time -of "
                                        "csv=p=0 " + Quoted(path)));
  for (std::string line; std::getline(packets, line);)
    if (!line.empty()) r.times.push_back(line);
  return r;
}

// Each frame lasts longer than the 1.5 s buffer window, and the writer must still take it. The
// file is then checked with ffprobe and with the library's own reader.
TEST(WritingProfiles, TwoSecondFramesWithAShortBufferWindowAreWritten) {
  KOLVAT_REQUIRE_TESTDATA();
  constexpr LONG kWidth = 320, kHeight = 240;
  constexpr int kFrames = 4;
  for (bool two : {false, true}) {
    SCOPED_TRACE(two ? "two video streams" : "one video stream");
    // Each pass has its own directory, so the collection and output files of the two do not mix.
    const std::string dir = TempDir(two ? "slow-profile-2" : "slow-profile-1");
    ComPtr<WMVFile> f;
    {
      WMVFile* raw = nullptr;
      ASSERT_EQ(WMVFile::Create(&raw), S_OK);
      f = ComPtr<WMVFile>::Adopt(raw);
    }
    ASSERT_EQ(f->LoadWMVProfileFile(Bstr(WriteCollectionOf(dir, SlowProfile(two))).Get()), S_OK);
    ASSERT_EQ(f->SetWMVProfileNum(1), S_OK);
    // 0.5 frames a second matches the 2 s frame time put into the profile.
    ASSERT_EQ(f->SetVideoArrayFormat(kWidth, kHeight, 0.5), S_OK);
    const std::string out = dir + "/slow.wmv";
    ASSERT_EQ(f->CreateFile(Bstr(out).Get()), S_OK) << TakeErrorText();
    SAFEARRAY* frame = SolidVideoArray(kWidth, kHeight, 40, 120, 200);
    // The same array is written four times. The time stamps come from the count of frames written,
    // so they still step by 2 s.
    for (int k = 0; k < kFrames; ++k) ASSERT_EQ(f->WriteVideo(&frame), S_OK);
    SafeArrayDestroy(frame);
    ASSERT_EQ(f->CloseFile(), S_OK);

    const ProbedFrames probed = ProbeVideo(out);
    EXPECT_EQ(probed.videoStreams, two ? 2 : 1);
    // The expected list is the same for one and two video streams: with two, only one of them may
    // hold packets.
    EXPECT_EQ(probed.times, (std::vector<std::string>{"0.000000", "2.000000", "4.000000", "6.000000"}));

    ASSERT_EQ(f->OpenFile(Bstr(out).Get()), S_OK) << TakeErrorText();
    double rate = 0;
    f->get_videoFrameRate(&rate);
    // The rate is 10000000 / 20000000, and 0.5 is exact in binary, so no wide tolerance is needed.
    EXPECT_DOUBLE_EQ(rate, 0.5);
    EXPECT_EQ(GetLong(f.Get(), &WMVFile::get_videoFramesCount), kFrames);
    EXPECT_EQ(f->CloseFile(), S_OK);
  }
}

// The only stream is neither audio nor video, so CreateFile has no input it could feed.
TEST(WritingProfiles, AProfileWithoutAudioOrVideoIsAFormatError) {
  const std::string dir = TempDir("script-profile");
  const std::string profile =
      "<profile version=\"589824\" storageformat=\"1\" name=\"Script only\" description=\"\">"
      "<streamconfig majortype=\"{73636D64-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
      "streamname=\"Script Stream\" inputname=\"Script\" bitrate=\"1000\" bufferwindow=\"3000\">"
      "<wmmediatype subtype=\"{00000000-0000-0000-0000-000000000000}\" bfixedsizesamples=\"0\" "
      "btemporalcompression=\"0\" lsamplesize=\"0\"/></streamconfig></profile>";
  WMVFile* raw = nullptr;
  ASSERT_EQ(WMVFile::Create(&raw), S_OK);
  ComPtr<WMVFile> f = ComPtr<WMVFile>::Adopt(raw);
  ASSERT_EQ(f->LoadWMVProfileFile(Bstr(WriteCollectionOf(dir, profile)).Get()), S_OK);
  ASSERT_EQ(f->SetWMVProfileNum(1), S_OK);
  // With the array format set, a refusal cannot be the invalid-argument error that a missing
  // format gives.
  f->SetVideoArrayFormat(64, 48, 25);
  const std::string out = dir + "/script.wmv";
  EXPECT_EQ(f->CreateFile(Bstr(out).Get()), HrFromBits(0x80040304));
  EXPECT_EQ(TakeErrorText(), "File format error.");
  // The refused call must not leave a file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(out));
  // Still closed: writing is refused, and a profile with video then writes.
  SAFEARRAY* frame = SolidVideoArray(64, 48, 0, 0, 0);
  // This is the invalid-operation code, given when the object is not writing.
  EXPECT_EQ(f->WriteVideo(&frame), HrFromBits(0x80040307));
  SafeArrayDestroy(frame);
  ASSERT_EQ(f->LoadWMVProfileFile(Bstr(WriteCollection("script-then-video", 1)).Get()), S_OK);
  ASSERT_EQ(f->SetWMVProfileNum(1), S_OK);
  f->SetVideoArrayFormat(64, 48, 25);
  // The same path is used again, which shows that the failed attempt left neither the object nor
  // the path blocked.
  EXPECT_EQ(f->CreateFile(Bstr(out).Get()), S_OK);
  EXPECT_EQ(f->CloseFile(), S_OK);
}

}  // namespace
}  // namespace kolvat::test
