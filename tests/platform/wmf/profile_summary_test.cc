/*
 * Builds small profile texts and checks what ReadProfileSummary takes from them. The stream
 * helpers put the values under test into streamconfig elements, Profile wraps these in a root
 * element, and Read parses the result and returns its summary. Numbers are passed as text so that
 * malformed and oversized ones can be tried too. The cases cover which streams count, how numbers
 * are parsed and converted, what stays at zero when something is absent, and whether the summary's
 * own text can be parsed again.
 */
#include "platform/wmf/profile_summary.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"

namespace kolvat {
namespace {

// The arguments go into the XML unescaped, so they must not contain quotes or markup characters.
std::u16string AudioStream(const std::string& input, const std::string& bitrate, const std::string& channels,
                           const std::string& rate) {
  return Utf8ToUtf16("<streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
                     "streamname=\"Audio Stream\" inputname=\"" + input + "\" bitrate=\"" + bitrate +
                     "\" bufferwindow=\"3000\"><wmmediatype subtype=\"{00000161-0000-0010-8000-00AA00389B71}\">"
                     "<waveformatex wFormatTag=\"353\" nChannels=\"" + channels + "\" nSamplesPerSec=\"" + rate +
                     "\" nAvgBytesPerSec=\"8000\" nBlockAlign=\"2973\" wBitsPerSample=\"16\"/>"
                     "</wmmediatype></streamconfig>");
}

// Besides both rectangles, right also fills biwidth, but bottom appears in the rectangles alone,
// so a height in the summary can only have come from them.
std::u16string VideoStream(const std::string& input, const std::string& bitrate, const std::string& spacing,
                           const std::string& perFrame, const std::string& right, const std::string& bottom) {
  return Utf8ToUtf16("<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"2\" "
                     "streamname=\"Video Stream\" inputname=\"" + input + "\" bitrate=\"" + bitrate +
                     "\" bufferwindow=\"3000\"><videomediaprops maxkeyframespacing=\"" + spacing +
                     "\" quality=\"100\"/><wmmediatype subtype=\"{33564D57-0000-0010-8000-00AA00389B71}\">"
                     "<videoinfoheader dwbitrate=\"" + bitrate + "\" avgtimeperframe=\"" + perFrame +
                     "\"><rcsource left=\"0\" top=\"0\" right=\"" + right + "\" bottom=\"" + bottom +
                     "\"/><rctarget left=\"0\" top=\"0\" right=\"" + right + "\" bottom=\"" + bottom +
                     "\"/><bitmapinfoheader biwidth=\"" + right + "\"/></videoinfoheader></wmmediatype>"
                     "</streamconfig>");
}

std::u16string Profile(const std::u16string& streams) {
  return u"<profile version=\"589824\" name=\"p\" description=\"d\">" + streams + u"</profile>";
}

// The parsed document ends with this call while the tests go on using the summary, so the summary
// must not depend on it. A parse failure is reported with the parser's message.
ProfileSummary Read(const std::u16string& xml, bool readVideoMediaProps = true, std::u16string* outOfRange = nullptr) {
  XmlDocument doc;
  EXPECT_TRUE(doc.LoadXml(xml)) << doc.LastError();
  return ReadProfileSummary(doc.SelectSingleNode(u"profile"), readVideoMediaProps, outOfRange);
}

TEST(ProfileSummary, AudioAndVideoStreams) {
  // Two values are converted from 100-ns units: a key frame spacing of 60000000 becomes 6 seconds,
  // and 400000 per frame becomes 10000000 / 400000 = 25 frames a second.
  ProfileSummary s = Read(Profile(AudioStream("Audio", "64016", "2", "44100") +
                                  VideoStream("Video", "300000", "60000000", "400000", "320", "240")));
  EXPECT_TRUE(s.hasAudio);
  EXPECT_TRUE(s.hasVideo);
  EXPECT_EQ(s.audioBitrate, 64016);
  EXPECT_EQ(s.audioChannels, 2);
  EXPECT_EQ(s.audioFrequency, 44100);
  EXPECT_EQ(s.videoBitrate, 300000);
  EXPECT_EQ(s.videoSecPerKey, 6);
  EXPECT_DOUBLE_EQ(s.videoFrameRate, 25.0);
  EXPECT_EQ(s.videoWidth, 320);
  EXPECT_EQ(s.videoHeight, 240);
}

TEST(ProfileSummary, NoStreamsReadsNothing) {
  ProfileSummary s = Read(Profile(u""));
  EXPECT_FALSE(s.hasAudio);
  EXPECT_FALSE(s.hasVideo);
  EXPECT_EQ(s.videoFrameRate, 0.0);
  for (LONG v : {s.videoWidth, s.videoHeight, s.videoBitrate, s.videoSecPerKey, s.audioFrequency, s.audioChannels,
                 s.audioBitrate})
    EXPECT_EQ(v, 0);
}

// The match is on the whole name, including case: a number at the end, a leading blank or other
// capitals make the stream count for nothing, and its values are not read either.
TEST(ProfileSummary, OnlyExactConnectionNamesCount) {
  for (const char* name : {"audio", "Audio1", "Audio409", " Audio", "VIDEO", "Video409", ""}) {
    SCOPED_TRACE(name);
    ProfileSummary s = Read(Profile(AudioStream(name, "64016", "2", "44100") +
                                    VideoStream(name, "300000", "60000000", "400000", "320", "240")));
    EXPECT_FALSE(s.hasAudio);
    EXPECT_FALSE(s.hasVideo);
    EXPECT_EQ(s.audioBitrate, 0);
    EXPECT_EQ(s.videoBitrate, 0);
  }
  // No inputname at all is ignored as well.
  ProfileSummary s = Read(u"<profile><streamconfig bitrate=\"5\"/></profile>");
  EXPECT_FALSE(s.hasAudio);
  EXPECT_FALSE(s.hasVideo);
}

TEST(ProfileSummary, NumberRule) {
  // Leading white space and one sign are accepted, then digits up to the first other character:
  // "64.5" gives 64 and "0x10" gives 0. Text without digits at that place gives 0 as well and is
  // not reported as out of range.
  struct Case {
    const char* text;
    LONG expected;
  } cases[] = {
      {"64040", 64040},      {"  64040", 64040},   {"\t\n 12", 12},       {"64040 bit/s", 64040},
      {"64.5", 64},          {"-12", -12},         {"+7", 7},             {"kbps64", 0},
      {"", 0},               {"- 5", 0},           {"0x10", 0},           {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts with text in it to show that a read without range errors clears the string.
    std::u16string outOfRange = u"not cleared";
    EXPECT_EQ(Read(Profile(AudioStream("Audio", c.text, "2", "44100")), true, &outOfRange).audioBitrate, c.expected);
    EXPECT_EQ(outOfRange, u"");
  }
}

// A number that does not fit its field is not cut to fit: it is named, so
// the profile can be refused.
TEST(ProfileSummary, NumbersBeyondTheirFieldAreNamed) {
  // The bitrate must fit a signed 32-bit number, whereas nChannels still accepts 65535 and refuses
  // 65536. Some values are chosen because cutting them would hide the error: 4294967296 cut to 32
  // bits, or 65536 cut to 16, is 0, the same as a missing value.
  struct Case {
    const char* bitrate;
    const char* channels;
    const char16_t* named;
  } cases[] = {
      {"2147483648", "2", u"bitrate"},           {"-2147483649", "2", u"bitrate"},
      {"4294967296", "2", u"bitrate"},           {"9223372036854775808", "2", u"bitrate"},
      {"18446744073709551616", "2", u"bitrate"}, {"64000", "65536", u"nChannels"},
      {"64000", "-32769", u"nChannels"},         {"64000", "-9223372036854775808", u"nChannels"},
      {"64000", "65535", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bitrate) + " " + c.channels);
    std::u16string outOfRange;
    const ProfileSummary s = Read(Profile(AudioStream("Audio", c.bitrate, c.channels, "44100")), true, &outOfRange);
    EXPECT_EQ(outOfRange, c.named);
    // An empty name marks the case that fits, where neither field has to be 0.
    if (*c.named) {
      EXPECT_TRUE(s.audioBitrate == 0 || s.audioChannels == 0) << "a value cut to fit";
    }
  }
}

// The division drops the remainder: 79999999 is 7 seconds and 9999999 is 0. The spacing 4300000000
// does not fit 32 bits, so it has to be read in a wider type before it is divided down to 430.
TEST(ProfileSummary, KeyFrameSpacingInWholeSeconds) {
  struct Case {
    const char* spacing;
    LONG seconds;
  } cases[] = {{"80000000", 8}, {"79999999", 7}, {"60000000", 6}, {"9999999", 0}, {"4300000000", 430}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    EXPECT_EQ(Read(Profile(VideoStream("Video", "1", c.spacing, "400000", "16", "16"))).videoSecPerKey, c.seconds);
  }
}

TEST(ProfileSummary, FrameRateFromFrameDuration) {
  EXPECT_DOUBLE_EQ(Read(Profile(VideoStream("Video", "1", "0", "400000", "16", "16"))).videoFrameRate, 25.0);
  EXPECT_NEAR(Read(Profile(VideoStream("Video", "1", "0", "333667", "16", "16"))).videoFrameRate, 29.97000002997,
              5e-12);
  // A duration of "0" is a number and divides to infinity, while text that is no number leaves the
  // rate at 0. Whoever uses the rate has to expect both.
  EXPECT_TRUE(std::isinf(Read(Profile(VideoStream("Video", "1", "0", "0", "16", "16"))).videoFrameRate));
  EXPECT_EQ(Read(Profile(VideoStream("Video", "1", "0", "none", "16", "16"))).videoFrameRate, 0.0);
}

// Each stream named Audio overwrites the fields of the one before, so the summary never adds up or
// mixes two complete streams.
TEST(ProfileSummary, LaterStreamOfSameNameWins) {
  ProfileSummary s = Read(Profile(AudioStream("Audio", "64016", "2", "44100") + AudioStream("Audio", "20000", "1", "22050")));
  EXPECT_EQ(s.audioBitrate, 20000);
  EXPECT_EQ(s.audioChannels, 1);
  EXPECT_EQ(s.audioFrequency, 22050);
}

// With the second argument false the spacing stays 0, although this stream declares 6 seconds; the
// other video fields are read as usual.
TEST(ProfileSummary, CatalogueReadSkipsKeyFrameSpacing) {
  ProfileSummary s = Read(Profile(VideoStream("Video", "300000", "60000000", "400000", "320", "240")), false);
  EXPECT_TRUE(s.hasVideo);
  EXPECT_EQ(s.videoSecPerKey, 0);
  EXPECT_EQ(s.videoBitrate, 300000);
  EXPECT_EQ(s.videoWidth, 320);
  EXPECT_DOUBLE_EQ(s.videoFrameRate, 25.0);
}

// The input name alone sets hasVideo and hasAudio. The bitrate of 100 is found without any media
// type, so it comes from streamconfig itself, and a missing frame duration gives a rate of 0, not
// infinity.
TEST(ProfileSummary, MissingElementsLeaveFieldsAtZero) {
  ProfileSummary s = Read(u"<profile><streamconfig inputname=\"Video\" bitrate=\"100\"/>"
                          u"<streamconfig inputname=\"Audio\"><wmmediatype/></streamconfig></profile>");
  EXPECT_TRUE(s.hasVideo);
  EXPECT_TRUE(s.hasAudio);
  EXPECT_EQ(s.videoBitrate, 100);
  EXPECT_EQ(s.videoWidth, 0);
  EXPECT_EQ(s.videoFrameRate, 0.0);
  EXPECT_EQ(s.audioChannels, 0);
}

TEST(ProfileSummary, StreamsAtAnyDepthAndTextIsTheElement) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(u"<PRX><profile name=\"a\"><group>" + AudioStream("Audio", "32000", "1", "22050") +
                          u"</group></profile></PRX>"));
  // Here the profile is not the root, and its stream sits one level deeper in a group, so it is
  // fetched by tag name and the stream must be found below it at any depth.
  XmlElement profile = doc.GetElementsByTagName(u"profile").Item(0);
  ProfileSummary s = ReadProfileSummary(profile);
  EXPECT_TRUE(s.hasAudio);
  EXPECT_EQ(s.audioFrequency, 22050);
  EXPECT_EQ(s.text, profile.Xml());
  // The text starts at the profile element, without the PRX element around it, so it can be loaded
  // as a document of its own and give the same summary again.
  EXPECT_EQ(s.text.rfind(u"<profile", 0), 0u);
  XmlDocument again;
  ASSERT_TRUE(again.LoadXml(s.text));
  EXPECT_EQ(ReadProfileSummary(again.SelectSingleNode(u"profile")).audioFrequency, 22050);
}

}  // namespace
}  // namespace kolvat
