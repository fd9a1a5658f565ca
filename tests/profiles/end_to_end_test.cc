// End to end: profiles built by the manager and saved in a collection are
// loaded into the media file object, which writes files with them; ffprobe
// reads them back in the sizes, rates and codecs asked for.
#include <cstdio>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "profiles/manager_fixture.h"
#include "support/paths.h"
#include "support/scripted_runtime.h"

namespace kolvat::test {
namespace {

// Each row of kWanted becomes one profile in a manager; all of them are saved into a single
// collection, which a WMVFile loads to write one .wmv per profile. Rows, loaded profiles and
// output files are matched by position, so one loop index picks all three. ffprobe then reports
// the streams of each output, and a stream the row did not ask for must be absent. The frame and
// sample arrays belong to the Array alias, whose deleter destroys them at the end of each round.
struct ArrayDeleter {
  void operator()(SAFEARRAY* a) const { SafeArrayDestroy(a); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

// Splits each output line at its first '=', so "width=320" becomes kv["width"] == "320"; lines
// without one are dropped. If popen fails or nothing is printed for the stream, the map stays
// empty, which the test takes as "no such stream". The path stands in single quotes in a shell
// command, so it must not contain one itself.
std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& stream) {
  std::string cmd = "ffprobe -v error -of default=nw=1 -select_streams " + stream +
                    " -show_entries stream=codec_name,width,height,sample_rate,channels '" + path + "' 2>&1";
  std::map<std::string, std::string> kv;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  char line[512];
  while (p && std::fgets(line, sizeof line, p.get())) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (std::size_t eq = s.find('='); eq != std::string::npos) kv[s.substr(0, eq)] = s.substr(eq + 1);
  }
  return kv;
}

struct Wanted {
  const char* name;
  LONG version;
  bool audio, video;
  LONG width, height;
  double rate;
  LONG frequency, channels;
  const char* videoCodec;
};

// The audio-only row still needs a picture size and rate, and the video-only row a frequency and
// channel count: the test sizes its arrays from them whichever streams the profile has.
const Wanted kWanted[] = {
    {"E2E new object", 2, true, true, 320, 240, 25.0, 44100, 2, "wmv3"},
    {"E2E version 8", 1, true, true, 176, 144, 15.0, 22050, 1, "wmv2"},
    {"E2E audio only", 2, true, false, 320, 240, 25.0, 32000, 2, ""},
    {"E2E video only", 0, false, true, 240, 176, 30.0, 44100, 2, "wmv1"},
};

TEST(EndToEnd, BuildSaveLoadIntoWmvFileWriteProbe) {
  ComPtr<KolvatProfileManager> m = NewManager(DefaultRuntime());
  for (const Wanted& w : kWanted) {
    m->put_profileVersion(w.version);
    m->put_hasAudio(w.audio ? VARIANT_TRUE : VARIANT_FALSE);
    m->put_hasVideo(w.video ? VARIANT_TRUE : VARIANT_FALSE);
    m->put_videoWidth(w.width);
    m->put_videoHeight(w.height);
    m->put_videoFrameRate(w.rate);
    m->put_audioFrequency(w.frequency);
    m->put_audioChannels(w.channels);
    m->put_audioBitrate(32000);
    Bstr name(w.name);
    m->put_profileName(name.Get());
    ASSERT_EQ(m->AddProfile(), S_OK) << w.name;
  }
  std::string dir = TempDir("profiles_end_to_end");
  std::string collection = dir + "/custom.prx";
  ASSERT_EQ(m->SaveProfiles(Bstr(collection).Get()), S_OK);

  // The FFmpeg writer and profile manager; stand-ins for parts not needed here.
  ScriptedRuntime runtime;
  WMVFile* raw = nullptr;
  ASSERT_EQ(WMVFile::Create(runtime, &raw), S_OK);
  ComPtr<WMVFile> file = ComPtr<WMVFile>::Adopt(raw);
  ASSERT_EQ(file->LoadWMVProfileFile(Bstr(collection).Get()), S_OK);
  LONG count = 0;
  file->GetWMVProfileCount(&count);
  ASSERT_EQ(count, LONG(std::size(kWanted)));

  for (LONG k = 0; k < count; ++k) {
    const Wanted& w = kWanted[k];
    SCOPED_TRACE(w.name);
    // WMVFile counts profiles from one, so kWanted[0] is profile number 1.
    ASSERT_EQ(file->SetWMVProfileNum(k + 1), S_OK);
    Bstr name;
    file->GetWMVProfileName(name.Put());
    EXPECT_EQ(name.Utf8(), w.name);
    ASSERT_EQ(file->SetVideoArrayFormat(w.width, w.height, w.rate), S_OK);
    std::string out = dir + "/out" + std::to_string(k) + ".wmv";
    ASSERT_EQ(file->CreateFile(Bstr(out).Get()), S_OK);
    Array frame(CreateVideoArray(w.width, w.height));
    // A tenth of a second of interleaved samples, for example 44100 / 10 * 2 = 8820. The ten
    // writes below add up to one second, as do the int(rate) video frames.
    Array audio(CreateAudioArray(static_cast<ULONG>(w.frequency / 10 * w.channels)));
    auto* pixels = static_cast<BYTE*>(frame->pvData);
    auto* pcm = static_cast<std::int16_t*>(audio->pvData);
    for (ULONG i = 0; i < ULONG(w.frequency / 10 * w.channels); ++i) pcm[i] = static_cast<std::int16_t>((i * 97) % 4000);
    // Video and audio are both written whatever the profile holds. The calls must succeed even for
    // a stream it lacks, and the probe below shows that no such stream came out.
    for (int n = 0; n < int(w.rate); ++n) {
      for (LONG i = 0; i < w.width * w.height * 4; ++i) pixels[i] = static_cast<BYTE>(i / 4 + n * 5);
      // The call wants the address of a pointer, so it gets a local copy while frame keeps the
      // ownership.
      SAFEARRAY* f = frame.get();
      ASSERT_EQ(file->WriteVideo(&f), S_OK);
    }
    for (int n = 0; n < 10; ++n) {
      SAFEARRAY* a = audio.get();
      ASSERT_EQ(file->WriteAudio(&a), S_OK);
    }
    ASSERT_EQ(file->CloseFile(), S_OK);

    auto v = ProbeStream(out, "v:0");
    auto a = ProbeStream(out, "a:0");
    // Presence is tested with count before the lookups below, because operator[] would itself add
    // a missing key.
    EXPECT_EQ(v.count("codec_name"), w.video ? 1u : 0u);
    EXPECT_EQ(a.count("codec_name"), w.audio ? 1u : 0u);
    if (w.video) {
      EXPECT_EQ(v["codec_name"], w.videoCodec);
      EXPECT_EQ(v["width"], std::to_string(w.width));
      EXPECT_EQ(v["height"], std::to_string(w.height));
    }
    if (w.audio) {
      EXPECT_EQ(a["codec_name"], "wmav2");
      EXPECT_EQ(a["sample_rate"], std::to_string(w.frequency));
      EXPECT_EQ(a["channels"], std::to_string(w.channels));
    }
  }
}

}  // namespace
}  // namespace kolvat::test
