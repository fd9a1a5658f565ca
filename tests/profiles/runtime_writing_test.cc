// Profiles built by the manager, saved in a collection, loaded back and handed
// to the runtime's writer: the files come out as ffprobe reads them in the
// sizes, rates and codecs asked for.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "platform/wmf/media_type_builders.h"
#include "platform/wmf/writer.h"
#include "profiles/manager_fixture.h"
#include "support/paths.h"
#include "support/run_command.h"

namespace kolvat::test {
namespace {

// Builds one profile per row of kBuilds, passes them all through a saved and reloaded collection,
// and writes a file with each using the runtime's IWMWriter. The writer is driven in a fixed
// order: profile, input formats, output name, BeginWriting, samples, EndWriting. Inputs are told
// apart by their major type and not by an assumed number. The finished file is then probed, and
// ffprobe's key=value lines are compared with the row that the profile came from.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
  std::map<std::string, std::string> kv;
  std::string out = RunCommand("ffprobe -v error -of default=nw=1 -select_streams " + stream +
                        " -show_entries stream=codec_name,width,height,sample_rate,channels,avg_frame_rate '" + path +
                        "' 2>&1");
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find('\n', pos);
    // A last line without a line feed runs to the end of the text; pos then lands beyond it and
    // the loop stops.
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(pos, end - pos);
    if (std::size_t eq = line.find('='); eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end + 1;
  }
  return kv;
}

// Fetches the input's properties, swaps in an uncompressed type (24-bit RGB for video, 16-bit PCM
// for any other major type) and hands them back. Changing props alone is not enough: the writer
// takes the new type through SetInputProps. The first failing call ends it with that result.
HRESULT SetInput(IWMWriter* w, DWORD input, const GUID& major, LONG width, LONG height, LONG rate, LONG channels) {
  ComPtr<IWMInputMediaProps> props;
  HRESULT hr = w->GetInputProps(input, props.Put());
  if (FAILED(hr)) return hr;
  MediaTypeBuffer type = major == WMMEDIATYPE_Video
                             ? Rgb24VideoType(Rgb24VideoInfo(width, height, 0))
                             : PcmAudioType(Pcm16Format(static_cast<DWORD>(rate), static_cast<WORD>(channels)));
  if (FAILED(hr = props->SetMediaType(type.Get()))) return hr;
  return w->SetInputProps(input, props.Get());
}

// The buffer comes from the writer and is requested at exactly bytes.size(), so the copy fits. The
// time is in units of 100 nanoseconds.
HRESULT WriteSample(IWMWriter* w, DWORD input, QWORD time, const std::vector<BYTE>& bytes) {
  ComPtr<INSSBuffer> sample;
  HRESULT hr = w->AllocateSample(static_cast<DWORD>(bytes.size()), sample.Put());
  if (FAILED(hr)) return hr;
  BYTE* buf = nullptr;
  DWORD len = 0;
  if (FAILED(hr = sample->GetBufferAndLength(&buf, &len))) return hr;
  std::memcpy(buf, bytes.data(), bytes.size());
  return w->WriteSample(input, time, 0, sample.Get());
}

struct Build {
  const char* what;
  LONG version;
  bool audio, video;
  LONG width, height;
  double rate;
  LONG frequency, channels, bitrate;
  const char* videoCodec;  // as ffprobe names it
};

// Rows with one stream still carry values for the other. These reach the manager's setters but
// must not lead to a stream in the file, and the empty codec name is never compared.
const Build kBuilds[] = {
    {"new object settings", 2, true, true, 320, 240, 25.0, 44100, 2, 64040, "wmv3"},
    {"version 8", 1, true, true, 176, 144, 15.0, 22050, 1, 32000, "wmv2"},
    {"audio only", 2, true, false, 320, 240, 25.0, 32000, 2, 48000, ""},
    {"video only", 0, false, true, 336, 256, 30.0, 44100, 2, 64040, "wmv1"},
};

TEST(ProfilesOnTheRuntimeWriter, BuiltSavedLoadedWritten) {
  ComPtr<KolvatProfileManager> m = NewManager(DefaultRuntime());
  for (const Build& b : kBuilds) {
    m->put_profileVersion(b.version);
    m->put_hasAudio(b.audio ? VARIANT_TRUE : VARIANT_FALSE);
    m->put_hasVideo(b.video ? VARIANT_TRUE : VARIANT_FALSE);
    m->put_videoWidth(b.width);
    m->put_videoHeight(b.height);
    m->put_videoFrameRate(b.rate);
    m->put_audioFrequency(b.frequency);
    m->put_audioChannels(b.channels);
    m->put_audioBitrate(b.bitrate);
    Bstr name(b.what);
    m->put_profileName(name.Get());
    ASSERT_EQ(m->AddProfile(), S_OK) << b.what;
  }
  std::string dir = TempDir("profiles_runtime_writing");
  ASSERT_EQ(m->SaveProfiles(Bstr(dir + "/built.prx").Get()), S_OK);
  ASSERT_EQ(m->LoadProfiles(Bstr(dir + "/built.prx").Get()), S_OK);

  ComPtr<IWMProfileManager> manager;
  ASSERT_EQ(DefaultRuntime().WMCreateProfileManager(manager.Put()), S_OK);
  for (LONG i = 0; i < LONG(std::size(kBuilds)); ++i) {
    const Build& b = kBuilds[i];
    SCOPED_TRACE(b.what);
    // The comma expression selects profile i first and then yields the manager, so ShownName reads
    // the name of that entry.
    EXPECT_EQ(ShownName((m->put_profileNum(i), *m)), Utf8ToUtf16(b.what));
    ComPtr<IWMProfile> profile;
    // This is the text as it came back from the collection file, so whatever saving or loading did
    // to it reaches the writer.
    ASSERT_EQ(manager->LoadProfileByData(m->StoredProfile(i)->text.c_str(), profile.Put()), S_OK);
    ComPtr<IWMWriter> writer;
    ASSERT_EQ(DefaultRuntime().WMCreateWriter(nullptr, writer.Put()), S_OK);
    ASSERT_EQ(writer->SetProfile(profile.Get()), S_OK);
    DWORD inputs = 0;
    writer->GetInputCount(&inputs);
    ASSERT_EQ(inputs, DWORD(b.audio) + DWORD(b.video));
    // -1 marks a stream the profile lacks, and the blocks below then write no samples for it.
    int audioInput = -1, videoInput = -1;
    for (DWORD k = 0; k < inputs; ++k) {
      ComPtr<IWMInputMediaProps> props;
      writer->GetInputProps(k, props.Put());
      GUID major;
      props->GetType(&major);
      (major == WMMEDIATYPE_Audio ? audioInput : videoInput) = static_cast<int>(k);
      ASSERT_EQ(SetInput(writer.Get(), k, major, b.width, b.height, b.frequency, b.channels), S_OK);
    }
    std::string file = dir + "/out" + std::to_string(i) + ".wmv";
    ASSERT_EQ(writer->SetOutputFilename(Utf8ToUtf16(file).c_str()), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    if (audioInput >= 0) {
      // One second of audio in a single sample, two bytes per value: 44100 * 2 * 2 = 176400 bytes
      // for the first row.
      std::vector<BYTE> pcm(static_cast<std::size_t>(b.frequency) * b.channels * 2);
      for (std::size_t s = 0; s < pcm.size() / 2; ++s) {
        auto v = static_cast<std::int16_t>(6000 * std::sin(s * 0.05));
        std::memcpy(&pcm[s * 2], &v, 2);
      }
      ASSERT_EQ(WriteSample(writer.Get(), static_cast<DWORD>(audioInput), 0, pcm), S_OK);
    }
    if (videoInput >= 0) {
      // Rows of an RGB bitmap are padded to a multiple of four bytes. A width of 176 gives 528,
      // which already fits; 175 would give 525, rounded up to 528.
      std::vector<BYTE> frame(static_cast<std::size_t>(((b.width * 3 + 3) & ~3) * b.height));
      for (int n = 0; n < int(b.rate); ++n) {
        for (std::size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<BYTE>(k * 7 + n * 3);
        // Start time of frame n: at 25 frames per second, frame 3 starts at 3 * 10000000 / 25 =
        // 1200000. Computing it from n each time keeps rounding from adding up at rates such as
        // 30.
        QWORD t = static_cast<QWORD>(n * 1e7 / b.rate);
        ASSERT_EQ(WriteSample(writer.Get(), static_cast<DWORD>(videoInput), t, frame), S_OK);
      }
    }
    // Writing must be ended before the probe, which needs the completed file.
    ASSERT_EQ(writer->EndWriting(), S_OK);

    if (b.video) {
      auto v = Probe(file, "v:0");
      EXPECT_EQ(v["codec_name"], b.videoCodec);
      EXPECT_EQ(v["width"], std::to_string(b.width));
      EXPECT_EQ(v["height"], std::to_string(b.height));
    }
    if (b.audio) {
      auto a = Probe(file, "a:0");
      EXPECT_EQ(a["codec_name"], "wmav2");
      EXPECT_EQ(a["sample_rate"], std::to_string(b.frequency));
      EXPECT_EQ(a["channels"], std::to_string(b.channels));
    }
    // Run for both kinds in each round, so an unwanted stream fails the test just as a missing one
    // does.
    EXPECT_EQ(Probe(file, "v:0").count("codec_name"), b.video ? 1u : 0u);
    EXPECT_EQ(Probe(file, "a:0").count("codec_name"), b.audio ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kolvat::test
