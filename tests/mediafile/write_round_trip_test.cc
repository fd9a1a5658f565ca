// Files written through the real encoders read back, by ffprobe and by the
// library itself, with what was written.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "support/paths.h"
#include "support/run_command.h"

namespace kolvat::test {
namespace {

// Array owns its SAFEARRAY, and unique_ptr calls the deleter only for a non-null pointer. The
// tests hand WriteVideo and WriteAudio the address of a local copy of the pointer, so ownership
// stays here.
struct ArrayDeleter {
  void operator()(SAFEARRAY* a) const { SafeArrayDestroy(a); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

// Calls the Create overload without a Runtime argument, so the object is not on a scripted
// runtime. EXPECT is used because ASSERT cannot return from a function that yields a value.
ComPtr<WMVFile> NewFile() {
  WMVFile* raw = nullptr;
  EXPECT_EQ(WMVFile::Create(&raw), S_OK);
  return ComPtr<WMVFile>::Adopt(raw);
}

// Selects the first system profile with this picture and audio; false if none.
bool SelectProfile(WMVFile* f, LONG width, LONG height, double rate, LONG frequency, LONG channels) {
  // Stays 0 if the call fails, so the loop is skipped and the result is false.
  LONG count = 0;
  f->GetWMVProfileCount(&count);
  // Profile numbers start at 1 and include count. Each selection replaces the one before, so on
  // success the matching profile is still selected for CreateFile.
  for (LONG i = 1; i <= count; ++i) {
    if (FAILED(f->SetWMVProfileNum(i))) continue;
    VARIANT_BOOL a, v;
    LONG w, h, hz, ch;
    double fps;
    f->get_hasAudio(&a);
    f->get_hasVideo(&v);
    f->get_videoWidth(&w);
    f->get_videoHeight(&h);
    f->get_videoFrameRate(&fps);
    f->get_audioFrequency(&hz);
    f->get_audioChannels(&ch);
    // A frequency or width of 0 asks for a profile without that stream. Its details are then left
    // out of the comparison below.
    bool wantAudio = frequency > 0, wantVideo = width > 0;
    if ((a != 0) != wantAudio || (v != 0) != wantVideo) continue;
    if (wantVideo && (w != width || h != height || std::fabs(fps - rate) > 1e-6)) continue;
    if (wantAudio && (hz != frequency || ch != channels)) continue;
    return true;
  }
  return false;
}

// A moving picture: soft waves that drift a few pixels a frame.
void DrawFrame(SAFEARRAY* a, LONG width, LONG height, int n) {
  auto* p = static_cast<BYTE*>(a->pvData);
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      // Pixels take four bytes and rows have no padding, so row y starts at byte 4 * y * width.
      BYTE* px = p + 4 * (y * width + x);
      // 128 plus or minus 90 stays within 38 to 218, so the cast to BYTE never wraps. The wave
      // moves 3 pixels to the left per frame.
      px[0] = static_cast<BYTE>(128 + 90 * std::sin((x + 3 * n) / 23.0));
      px[1] = static_cast<BYTE>(40 + y * 170 / height);
      // The phase falls by 1/9 a frame, so this wave moves right by 37/9, about 4 pixels, and a
      // picture matched with the wrong frame differs.
      px[2] = static_cast<BYTE>(128 + 90 * std::cos((x + y) / 37.0 - n / 9.0));
      px[3] = 0;
    }
}

// Peak signal-to-noise ratio in decibels over the three colour bytes, with the fourth byte
// ignored. A mean squared error of 65.025 gives 65025 / 65.025 = 1000, which is 30 dB.
double Psnr(const BYTE* a, const BYTE* b, std::size_t pixels) {
  double sum = 0;
  for (std::size_t i = 0; i < pixels; ++i)
    for (int k = 0; k < 3; ++k) {
      double d = double(a[4 * i + k]) - double(b[4 * i + k]);
      sum += d * d;
    }
  double mse = sum / (3.0 * pixels);
  // Equal pictures have no error to divide by, so they get a fixed high score.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(WriteRoundTrip, TenSecondsOfVideoAndToneReadBack) {
  constexpr LONG kWidth = 320, kHeight = 240, kFrames = 250;
  constexpr double kRate = 25.0, kTone = 440.0;
  const std::string path = TempDir("round-trip") + "/ten.wmv";
  ComPtr<WMVFile> f = NewFile();
  ASSERT_TRUE(SelectProfile(f.Get(), kWidth, kHeight, kRate, 44100, 2));
  // The array format must be set before CreateFile, which otherwise refuses a profile with a video
  // input.
  ASSERT_EQ(f->SetVideoArrayFormat(kWidth, kHeight, kRate), S_OK);
  Bstr name(path);
  ASSERT_EQ(f->CreateFile(name.Get()), S_OK);

  Array frame(CreateVideoArray(kWidth, kHeight));
  std::vector<Array> written;
  constexpr LONG kBlock = 4410;  // 50 ms of stereo at 44.1 kHz
  // Left and right alternate in the array, so 4410 sample pairs need 8820 elements. At 44100 pairs
  // a second that is a tenth of a second per WriteAudio.
  Array audio(CreateAudioArray(2 * kBlock));
  LONG samplesDone = 0;
  for (int n = 0; n < kFrames; ++n) {
    DrawFrame(frame.get(), kWidth, kHeight, n);
    SAFEARRAY* p = frame.get();
    ASSERT_EQ(f->WriteVideo(&p), S_OK);
    if (n % 25 == 0) {
      // The one frame array is redrawn for every picture, so a reference picture has to be a deep
      // copy. Frame n is kept at index n / 25, which the comparison at the end relies on.
      SAFEARRAY* copy = nullptr;
      SafeArrayCopy(frame.get(), &copy);
      written.emplace_back(copy);
    }
    // Keep the audio up with the video: 40 ms a frame.
    while (samplesDone < (n + 1) * 1764) {
      auto* s = static_cast<std::int16_t*>(audio->pvData);
      for (LONG i = 0; i < kBlock; ++i) {
        // The phase runs on from samplesDone, so the tone has no jump between blocks. A jump would
        // add false zero crossings.
        auto v = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * kTone * (samplesDone + i) / 44100.0));
        s[2 * i] = s[2 * i + 1] = v;
      }
      SAFEARRAY* a = audio.get();
      ASSERT_EQ(f->WriteAudio(&a), S_OK);
      // One block covers more than one frame: after the first write 4410 is ahead of 1764 and
      // 3528, so the next write comes at n = 2, where 5292 are needed. The last target, 250 * 1764
      // = 441000, is exactly 100 blocks.
      samplesDone += kBlock;
    }
  }
  LONG duration = 0;
  f->get_videoDuration(&duration);
  // 250 frames at 25 a second make 10000 ms. This is read before CloseFile, while the object is
  // still writing.
  EXPECT_EQ(duration, 10000);
  ASSERT_EQ(f->CloseFile(), S_OK);

  // ffprobe: the streams, size and frame count asked for.
  std::string probe = RunCommand("ffprobe -v error -count_packets -show_entries stream=codec_type,width,height,"
                          "nb_read_packets,sample_rate,channels -of compact=p=0:nk=0 '" + path + "'");
  EXPECT_NE(probe.find("codec_type=video|width=320|height=240"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_packets=250"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=audio|sample_rate=44100|channels=2"), std::string::npos) << probe;

  // The tone: zero crossings of ffmpeg's decode over the middle 8 seconds.
  std::string pcm = RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a -ss 1 -t 8 -f s16le -ac 1 -");
  // The output is raw 16-bit mono, two bytes a sample. Both channels carried the same values, so
  // mixing them down keeps the tone.
  const auto* s = reinterpret_cast<const std::int16_t*>(pcm.data());
  const std::size_t n = pcm.size() / 2;
  // Stops the test on an empty or short decode before n is used as a divisor.
  ASSERT_GT(n, 44100u * 7);
  int crossings = 0;
  // A sine changes sign twice a cycle, so 440 Hz over 8 seconds gives about 7040 crossings.
  for (std::size_t i = 1; i < n; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  const double hz = crossings / 2.0 / (double(n) / 44100.0);
  EXPECT_NEAR(hz, kTone, 5.0);

  // Our own reader: the frame count, the declared frame duration, the pictures.
  ComPtr<WMVFile> r = NewFile();
  // A second object does the reading, so nothing checked below can be left over from the writer's
  // state.
  Bstr again(path);
  ASSERT_EQ(r->OpenFile(again.Get()), S_OK);
  LONG frames = 0, width = 0, height = 0;
  double rate = 0;
  VARIANT_BOOL indexed = 0;
  r->get_videoFramesCount(&frames);
  r->get_videoWidth(&width);
  r->get_videoHeight(&height);
  r->get_videoFrameRate(&rate);
  r->IsWMVFileIndexed(&indexed);
  // The count comes from the file's duration: that of what was written.
  EXPECT_EQ(frames, kFrames);
  LONG readDuration = 0;
  r->get_videoDuration(&readDuration);
  EXPECT_EQ(readDuration, 10000);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(height, kHeight);
  EXPECT_NEAR(rate, kRate, 1e-6);
  EXPECT_EQ(indexed, VARIANT_TRUE);
  Array got(CreateVideoArray(kWidth, kHeight));
  for (int k = 0; k < kFrames; ++k) {
    VARIANT_BOOL ok = 0;
    // ReadVideoFast takes the SAFEARRAY pointer itself cast to BYTE*, not the address of the
    // pixels.
    ASSERT_EQ(r->ReadVideoFast(reinterpret_cast<BYTE*>(got.get()), &ok), S_OK);
    ASSERT_EQ(ok, VARIANT_TRUE) << k;
    if (k % 25 == 0) {
      double psnr =
          Psnr(static_cast<BYTE*>(got->pvData), static_cast<BYTE*>(written[k / 25]->pvData), kWidth * kHeight);
      // The codec is lossy, so the pictures are compared by closeness. 30 dB allows a typical
      // error of about 8 levels in 255.
      EXPECT_GE(psnr, 30.0) << "frame " << k;
    }
  }
  VARIANT_BOOL more = VARIANT_TRUE;
  for (int extra = 0; extra < 3 && more; ++extra) r->ReadVideoFast(reinterpret_cast<BYTE*>(got.get()), &more);
  EXPECT_EQ(more, VARIANT_FALSE);  // every picture written, and no more
}

// Covers frames whose 24-bit rows need padding and frames that must be resized to the array
// format. Both end up at the profile's 320 x 240, whatever size the arrays have.
TEST(WriteRoundTrip, OddWidthAndResizedFramesPlay) {
  struct Case {
    LONG arrayWidth, frameWidth;
  };
  // For width 322 a row is 966 bytes, padded to 968. In the second case frames 333 wide go into a
  // format announced as 200 wide.
  for (Case c : {Case{322, 322}, Case{200, 333}}) {
    SCOPED_TRACE(c.arrayWidth);
    const std::string path = TempDir("round-trip-odd") + "/odd.wmv";
    ComPtr<WMVFile> f = NewFile();
    ASSERT_TRUE(SelectProfile(f.Get(), 320, 240, 25.0, 44100, 2));
    ASSERT_EQ(f->SetVideoArrayFormat(c.arrayWidth, 120, 25.0), S_OK);
    Bstr name(path);
    ASSERT_EQ(f->CreateFile(name.Get()), S_OK);
    Array frame(CreateVideoArray(c.frameWidth, 120));
    for (int n = 0; n < 25; ++n) {
      DrawFrame(frame.get(), c.frameWidth, 120, n);
      SAFEARRAY* p = frame.get();
      ASSERT_EQ(f->WriteVideo(&p), S_OK);
    }
    ASSERT_EQ(f->CloseFile(), S_OK);
    // Only the video stream is counted. No audio is written here although the profile has an audio
    // stream.
    std::string probe = RunCommand("ffprobe -v error -count_packets -select_streams v -show_entries "
                            "stream=width,height,nb_read_packets -of compact=p=0:nk=0 '" + path + "'");
    EXPECT_NE(probe.find("nb_read_packets=25"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=320|height=240"), std::string::npos) << probe;
  }
}

// Frames written at a rate other than the profile's: the file says the rate
// they were written at (its header, by this library; their stamps, by
// ffprobe), and key frames keep the profile's spacing in time, not in frames.
TEST(WriteRoundTrip, TheFileGivesTheRateTheFramesWereWrittenAt) {
  struct Case {
    LONG profile;  // 23: version 9 at 30 fps; 28: version 8 at 30 fps; 32: version 7 at 15 fps
    double rate;
    const char* ffprobeRate;
  } cases[] = {
      {23, 10.0, "10/1"}, {23, 29.97, "30000/1001"}, {23, 60.0, "60/1"},
      {28, 10.0, "10/1"}, {28, 60.0, "60/1"},        {32, 30.0, "30/1"},
  };
  auto write = [](LONG profile, double rate, int frames, const std::string& path) {
    ComPtr<WMVFile> f = NewFile();
    EXPECT_EQ(f->SetWMVProfileNum(profile), S_OK);
    LONG width = 0, height = 0;
    f->get_videoWidth(&width);
    f->get_videoHeight(&height);
    EXPECT_EQ(f->SetVideoArrayFormat(width, height, rate), S_OK);
    Bstr name(path);
    EXPECT_EQ(f->CreateFile(name.Get()), S_OK);
    Array frame(CreateVideoArray(width, height));
    for (int n = 0; n < frames; ++n) {
      DrawFrame(frame.get(), width, height, n);
      SAFEARRAY* p = frame.get();
      EXPECT_EQ(f->WriteVideo(&p), S_OK);
    }
    EXPECT_EQ(f->CloseFile(), S_OK);
  };
  const std::string dir = TempDir("round-trip-rate");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.profile) + " at " + std::to_string(c.rate));
    const int frames = static_cast<int>(std::lround(c.rate));  // a second's worth
    const std::string path = dir + "/rate.wmv";
    write(c.profile, c.rate, frames, path);

    const std::string probe = RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                                         "stream=r_frame_rate,nb_read_frames -of compact=p=0:nk=0 '" + path + "'");
    EXPECT_EQ(probe, std::string("r_frame_rate=") + c.ffprobeRate + "|nb_read_frames=" + std::to_string(frames) + "\n");
    ComPtr<WMVFile> r = NewFile();
    Bstr name(path);
    ASSERT_EQ(r->OpenFile(name.Get()), S_OK);
    LONG count = 0;
    double rate = 0;
    r->get_videoFramesCount(&count);
    r->get_videoFrameRate(&rate);
    EXPECT_EQ(count, frames);
    EXPECT_NEAR(rate, c.rate, 1e-3);
  }

  // The slowest rate a file takes, a second frame at the last millisecond
  // of the clock, is written (a bit budget means nothing there) and stated.
  for (LONG profile : {23, 28, 32}) {
    SCOPED_TRACE("slowest, profile " + std::to_string(profile));
    const double slowest = 1000.0 / 2147483647.0;
    const std::string path = dir + "/slow.wmv";
    write(profile, slowest, 2, path);
    EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                         "-of csv=p=0 '" + path + "'"),
              "2\n");
    ComPtr<WMVFile> r = NewFile();
    Bstr name(path);
    ASSERT_EQ(r->OpenFile(name.Get()), S_OK);
    double rate = 0;
    r->get_videoFrameRate(&rate);
    EXPECT_NEAR(rate, slowest, slowest * 1e-3);
  }

  // Seven seconds at the profile's own 30 fps and at 10 fps: the key frames
  // fall at the same times.
  auto keyFrameTimes = [&](double rate) {
    const std::string path = dir + "/keys.wmv";
    write(28, rate, static_cast<int>(7 * rate), path);
    return RunCommand("ffprobe -v error -select_streams v -skip_frame nokey -show_entries frame=pts_time "
                      "-of csv=p=0 '" + path + "'");
  };
  const std::string own = keyFrameTimes(30.0);
  EXPECT_GT(std::count(own.begin(), own.end(), '\n'), 1) << own;
  EXPECT_EQ(keyFrameTimes(10.0), own);
}

}  // namespace
}  // namespace kolvat::test
