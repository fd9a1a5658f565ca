// Seeking in real files made by the ffmpeg command: a seek lands on the frame
// a sequential read gives at that position, and the audio follows.
#include <cmath>
#include <map>
#include <sstream>

#include "mediafile/ffmpeg_tools.h"

#include "mediafile/audio_helpers.h"
#include "support/file_clock.h"

namespace kolvat::test {
namespace {

constexpr HRESULT kInvalidOperation = HrFromBits(0x80040307);

ComPtr<WMVFile> OpenFixture(const std::string& name) {
  ComPtr<WMVFile> f = NewWMVFile(DefaultRuntime());
  EXPECT_TRUE(f);
  if (f) {
    EXPECT_EQ(OpenPath(f.Get(), FixturePath(name)), S_OK);
  }
  return f;
}

class PositioningFileTest : public ::testing::Test {
 protected:
  static constexpr const char* kFile = "tone-av-25fps.wmv";  // 6 s, 25 fps, 44.1 kHz stereo
  static void SetUpTestSuite() {
    frames = new std::map<LONG, std::vector<BYTE>>;
    ComPtr<WMVFile> f = OpenFixture(kFile);
    for (LONG k = 0;; ++k) {
      std::vector<BYTE> frame = ReadFrame(f.Get());
      if (frame.empty()) break;
      if (k == 0 || k == 37 || k == 50 || k == 75 || k == 100) (*frames)[k] = frame;
      lastFrame = k;
      (*frames)[-1] = std::move(frame);  // the last one
    }
  }
  static void TearDownTestSuite() {
    delete frames;
    frames = nullptr;
  }
  void SetUp() override { SetErrorInfo(0, nullptr); }
  static const std::vector<BYTE>& Frame(LONG k) { return frames->at(k == lastFrame ? -1 : k); }

  static std::map<LONG, std::vector<BYTE>>* frames;
  static LONG lastFrame;
};
std::map<LONG, std::vector<BYTE>>* PositioningFileTest::frames = nullptr;
LONG PositioningFileTest::lastFrame = -1;

TEST_F(PositioningFileTest, SeekToFourSecondsInAnIndexedFile) {
  ComPtr<WMVFile> f = OpenFixture(kFile);
  VARIANT_BOOL indexed = VARIANT_FALSE;
  ASSERT_EQ(f->IsWMVFileIndexed(&indexed), S_OK);
  ASSERT_EQ(indexed, VARIANT_TRUE);
  ASSERT_EQ(f->Seek(4000), S_OK);
  const Position p = PositionOf(f.Get());
  EXPECT_EQ(p.videoFrame, 100);
  EXPECT_EQ(p.videoTime, 4000);
  EXPECT_EQ(p.audioTime, 4000);
  EXPECT_EQ(p.audioSample, 176400);
  EXPECT_TRUE(ReadFrame(f.Get()) == Frame(100));
}

TEST_F(PositioningFileTest, SeeksLandOnTheFrameOfASequentialRead) {
  ASSERT_GT(lastFrame, 140);
  struct Case {
    const char* name;
    HRESULT (*seek)(WMVFile*);
    LONG frame;  // -1: the last
  };
  const Case cases[] = {
      {"SeekToFrame(37)", [](WMVFile* f) { return f->SeekToFrame(37); }, 37},
      {"Seek(2000)", [](WMVFile* f) { return f->Seek(2000); }, 50},
      {"Seek(2039)", [](WMVFile* f) { return f->Seek(2039); }, 50},
      {"SeekToSample(132300)", [](WMVFile* f) { return f->SeekToSample(132300); }, 75},
      {"SeekToFrame(100000)", [](WMVFile* f) { return f->SeekToFrame(100000); }, -1},
      {"SeekToFrame(-5)", [](WMVFile* f) { return f->SeekToFrame(-5); }, 0},
      {"Seek(-2000)", [](WMVFile* f) { return f->Seek(-2000); }, 0},
  };
  ComPtr<WMVFile> f = OpenFixture(kFile);
  LONG count = 0;
  ASSERT_EQ(f->get_videoFramesCount(&count), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.seek(f.Get()), S_OK);
    const LONG expected = c.frame < 0 ? count - 1 : c.frame;
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_videoCurrentFrame), expected);
    if (c.frame < 0) {
      // The runtime's frame count can run past the frames the file holds.
      const std::vector<BYTE> got = ReadFrame(f.Get());
      if (expected <= lastFrame)
        EXPECT_TRUE(got == Frame(expected));
      else
        EXPECT_TRUE(got.empty() || got == Frame(lastFrame));
    } else {
      EXPECT_TRUE(ReadFrame(f.Get()) == Frame(expected));
    }
  }
}

TEST_F(PositioningFileTest, AudioAfterASeekStartsAtTheVideoTime) {
  const std::vector<std::int16_t> ref =
      OnFileClock(LoadS16(FixturePath("tone-av-25fps.s16")), FixturePath(kFile), 44100, 2);
  ComPtr<WMVFile> f = OpenFixture(kFile);
  ASSERT_EQ(f->Seek(2000), S_OK);
  const std::vector<std::int16_t> got = Read(f.Get(), 4410);
  // The decoder has had its history: the very samples of a read from the start.
  EXPECT_EQ(got, Slice(ref, 2 * 88200, 2 * 4410));
  EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), 88200 + 4410);
}

TEST_F(PositioningFileTest, SkipVideoPassesFramesAndRefusesNegativeCounts) {
  ComPtr<WMVFile> f = OpenFixture(kFile);
  EXPECT_EQ(f->SkipVideo(0), S_OK);
  EXPECT_EQ(f->SkipVideo(-1), kInvalidOperation);
  EXPECT_EQ(TakeDescription(), u"Invalid operation.");
  ASSERT_EQ(f->SkipVideo(37), S_OK);
  EXPECT_EQ(Prop(f.Get(), &WMVFile::get_videoCurrentFrame), 37);
  EXPECT_TRUE(ReadFrame(f.Get()) == Frame(37));
}

TEST_F(PositioningFileTest, SkipAudioFollowsTheVideoBothWays) {
  const std::vector<std::int16_t> ref =
      OnFileClock(LoadS16(FixturePath("tone-av-25fps.s16")), FixturePath(kFile), 44100, 2);
  {
    SCOPED_TRACE("audio behind");
    ComPtr<WMVFile> f = OpenFixture(kFile);
    for (int k = 0; k < 10; ++k) ReadFrame(f.Get());
    ASSERT_EQ(f->SkipAudio(-1), S_OK);
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), 17640);
    EXPECT_EQ(Read(f.Get(), 100), Slice(ref, 2 * 17640, 200));
  }
  {
    SCOPED_TRACE("audio ahead");
    ComPtr<WMVFile> f = OpenFixture(kFile);
    Read(f.Get(), 44100);
    ASSERT_EQ(f->SkipAudio(-1), S_OK);
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_videoCurrentFrame), 26);
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), 26 * 1764);
  }
}

// Times (ms) of the packets ffprobe flags as key frames in the first video
// stream, on the file's clock (these files' pictures start before their sound).
std::vector<LONG> FfprobeKeyTimes(const std::string& path) {
  const double zero = FirstFrameTime(path, "v");
  std::istringstream in(RunCommand("ffprobe -v error -select_streams v:0 -show_packets -show_entries "
                                   "packet=pts_time,flags -of csv=p=0 " + Quoted(path)));
  std::vector<LONG> out;
  for (std::string line; std::getline(in, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos || line.find('K', comma) == std::string::npos) continue;
    out.push_back(static_cast<LONG>(std::llround((std::atof(line.c_str()) - zero) * 1000)));
  }
  return out;
}

TEST(KeyFramesTest, ListedAsTheFileFlagsThemAndSeekable) {
  for (const char* name : {"tone-av-25fps.wmv", "mf-av-320x240-25.wmv"}) {
    SCOPED_TRACE(name);
    ComPtr<WMVFile> f = OpenFixture(name);
    std::vector<WMVFile::KeyFrame> keys;
    ASSERT_EQ(f->KeyFrames(&keys), S_OK);
    const std::vector<LONG> expected = FfprobeKeyTimes(FixturePath(name));
    ASSERT_EQ(keys.size(), expected.size());
    const double fr = [&] {
      double v = 0;
      EXPECT_EQ(f->get_videoFrameRate(&v), S_OK);
      return v;
    }();
    for (std::size_t k = 0; k < keys.size(); ++k) {
      EXPECT_EQ(keys[k].timeMs, expected[k]) << k;
      EXPECT_EQ(keys[k].frame, std::lround(expected[k] * fr / 1000)) << k;
    }
    // Asking again gives the same list; reading is not disturbed.
    std::vector<WMVFile::KeyFrame> again;
    ASSERT_EQ(f->KeyFrames(&again), S_OK);
    EXPECT_EQ(again.size(), keys.size());
    EXPECT_FALSE(ReadFrame(f.Get()).empty());
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_videoCurrentFrame), 1);
  }
  ComPtr<WMVFile> sound = OpenFixture("tone-audio-only.wma");
  std::vector<WMVFile::KeyFrame> none;
  EXPECT_EQ(sound->KeyFrames(&none), kInvalidOperation);
  EXPECT_TRUE(none.empty());
}

TEST(PositioningAudioOnlyTest, SeeksPositionTheSoundAtTheSampleAsked) {
  SetErrorInfo(0, nullptr);
  const std::vector<std::int16_t> ref =
      OnFileClock(LoadS16(FixturePath("tone-audio-only.s16")), FixturePath("tone-audio-only.wma"), 44100, 2);
  ComPtr<WMVFile> f = OpenFixture("tone-audio-only.wma");
  EXPECT_EQ(f->SeekToFrame(10), kInvalidOperation);
  EXPECT_EQ(TakeDescription(), u"Invalid operation.");
  EXPECT_EQ(f->SkipVideo(3), S_OK);
  EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), 0);
  struct Case {
    const char* name;
    HRESULT (*seek)(WMVFile*);
    LONG sample, time;
  };
  const Case cases[] = {
      {"SeekToSample(44100)", [](WMVFile* f) { return f->SeekToSample(44100); }, 44100, 1000},
      {"SeekToSample(12345)", [](WMVFile* f) { return f->SeekToSample(12345); }, 12345, 279},
      {"Seek(2500)", [](WMVFile* f) { return f->Seek(2500); }, 110250, 2500},
      {"Seek(1001)", [](WMVFile* f) { return f->Seek(1001); }, 44144, 1000},
      {"SeekToSample(0)", [](WMVFile* f) { return f->SeekToSample(0); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read(f.Get(), 3000);
    ASSERT_EQ(c.seek(f.Get()), S_OK);
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), c.sample);
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentTime), c.time);
    EXPECT_EQ(Read(f.Get(), 2000), Slice(ref, 2 * c.sample, 2 * 2000));
    EXPECT_EQ(Prop(f.Get(), &WMVFile::get_audioCurrentSample), c.sample + 2000);
  }
}

}  // namespace
}  // namespace kolvat::test
