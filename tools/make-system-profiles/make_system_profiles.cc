// Builds the system profile collection through the runtime's profile object
// model and writes it as a "PRX" document: each profile's text as the
// runtime's SaveProfile renders it.
//   make-system-profiles OUTPUT.prx
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/runtime.h"
#include "platform/wmf/media_type_builders.h"
#include "platform/wmf/profile.h"
#include "system_profile_list.h"

namespace kolvat::tools {
namespace {

// Carries the name of the step that failed and its HRESULT up to main, which prints both and exits
// with 1.
struct Failure {
  std::string what;
  HRESULT hr;
};

// Tests with FAILED, so success codes other than S_OK, such as S_FALSE, pass.
void Check(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) throw Failure{what, hr};
}

// Any number other than 7 or 8 maps to 9.0, but AddAudio and AddVideo index their tables with
// version - 7, so a row must hold 7, 8 or 9.
WMT_VERSION VersionOf(int v) { return v == 7 ? WMT_VER_7_0 : v == 8 ? WMT_VER_8_0 : WMT_VER_9_0; }

// Asks for the length first, then for the text. The length counts the terminating null, which is
// cut off because FindCodec compares whole strings: "Windows Media Audio 9" reports 22 and is
// trimmed to 21. The zero test keeps length - 1 from wrapping around.
std::u16string CodecName(IWMCodecInfo3* codecs, const GUID& major, DWORD index) {
  DWORD length = 0;
  Check(codecs->GetCodecName(major, index, nullptr, &length), "codec name");
  std::u16string name(length, u'\0');
  Check(codecs->GetCodecName(major, index, name.data(), &length), "codec name");
  name.resize(length ? length - 1 : 0);
  return name;
}

// The first codec, in the order given, that the catalogue has.
DWORD FindCodec(IWMCodecInfo3* codecs, const GUID& major, const std::vector<std::u16string>& names) {
  // The wanted names form the outer loop, so the caller's preference decides and not the
  // catalogue's order. The list must not be empty, as the failure text quotes its first name.
  DWORD count = 0;
  Check(codecs->GetCodecInfoCount(major, &count), "codec count");
  for (const auto& wanted : names)
    for (DWORD i = 0; i < count; ++i)
      if (CodecName(codecs, major, i) == wanted) return i;
  throw Failure{"no codec for " + Utf16ToUtf8(names.front()), E_FAIL};
}

// Reads the media type through the config's IWMMediaProps interface and returns it in a buffer
// that AddVideo can edit before setting it on a new stream.
MediaTypeBuffer MediaTypeOf(IWMStreamConfig* config) {
  ComPtr<IWMMediaProps> props = ComPtr<IWMStreamConfig>(config).As<IWMMediaProps>();
  if (!props) throw Failure{"media properties", E_NOINTERFACE};
  MediaTypeBuffer type;
  Check(CopyMediaType(props.Get(), &type), "media type");
  return type;
}

// Integer division drops the remainder, so 128016 reads "128 kbps".
std::string Kbps(int bits) { return std::to_string(bits / 1000) + " kbps"; }

// Holds one profile manager and the codec catalogue queried from it, and uses them for every row.
// Build makes an independent profile on each call.
class Builder {
 public:
  Builder() {
    Check(DefaultRuntime().WMCreateProfileManager(manager.Put()), "profile manager");
    Check(manager.As(&codecCatalogue), "codec catalogue");
  }

  // Adds the streams, then the name and description, and returns the saved profile text. AddAudio
  // and AddVideo each append their part to the description, so it is set after both have run.
  std::u16string Build(const SystemProfile& row) {
    ComPtr<IWMProfile> profile;
    Check(manager->CreateEmptyProfile(VersionOf(row.version), profile.Put()), "empty profile");
    std::string description;
    // Incremented just before each stream is added: audio is 1 and video 2 when a row has both,
    // and a lone video stream is 1.
    WORD number = 0;
    if (row.hasAudio) {
      AddAudio(profile.Get(), row, ++number, &description);
    }
    if (row.hasVideo) {
      if (!description.empty()) description += "; ";
      AddVideo(profile.Get(), row, ++number, &description);
    }
    Check(profile->SetName(Utf8ToUtf16(row.name).c_str()), "name");
    Check(profile->SetDescription(Utf8ToUtf16(description).c_str()), "description");
    // The same two-call pattern as in CodecName; without the trim, a null character would end up
    // in the output document after each profile.
    DWORD length = 0;
    Check(manager->SaveProfile(profile.Get(), nullptr, &length), "save");
    std::u16string text(length, u'\0');
    Check(manager->SaveProfile(profile.Get(), text.data(), &length), "save");
    text.resize(length ? length - 1 : 0);
    return text;
  }

 private:
  void Name(IWMStreamConfig* s, const char16_t* name, const char16_t* connection, WORD number) {
    Check(s->SetStreamName(name), "stream name");
    Check(s->SetConnectionName(connection), "connection name");
    Check(s->SetStreamNumber(number), "stream number");
    ComPtr<IWMStreamConfig3> s3 = ComPtr<IWMStreamConfig>(s).As<IWMStreamConfig3>();
    // The language is set where the stream offers IWMStreamConfig3 and skipped otherwise.
    if (s3) Check(s3->SetLanguage(u"en-us"), "language");
  }

  void AddAudio(IWMProfile* profile, const SystemProfile& row, WORD number, std::string* description) {
    // One preference list per version, 7 first. A version 8 row tries V8, then V7, then 9.
    static const std::vector<std::u16string> byVersion[3] = {
        {u"Windows Media Audio V7", u"Windows Media Audio V8", u"Windows Media Audio 9"},
        {u"Windows Media Audio V8", u"Windows Media Audio V7", u"Windows Media Audio 9"},
        {u"Windows Media Audio 9", u"Windows Media Audio V8", u"Windows Media Audio V7"}};
    DWORD codec = FindCodec(codecCatalogue.Get(), WMMEDIATYPE_Audio, byVersion[row.version - 7]);
    DWORD count = 0;
    Check(codecCatalogue->GetCodecFormatCount(WMMEDIATYPE_Audio, codec, &count), "format count");
    for (DWORD i = 0; i < count; ++i) {
      ComPtr<IWMStreamConfig> format;
      Check(codecCatalogue->GetCodecFormat(WMMEDIATYPE_Audio, codec, i, format.Put()), "format");
      MediaTypeBuffer type = MediaTypeOf(format.Get());
      const WAVEFORMATEX* wfx = type.FormatAs<WAVEFORMATEX>();
      DWORD bitrate = 0;
      format->GetBitrate(&bitrate);
      // Compares whole kilobits, as the row gives them: a format of 128016 bit/s matches a row
      // with 128. The first match is used, and the stream is given the exact 128016.
      if (!wfx || static_cast<int>(wfx->nSamplesPerSec) != row.audio.sampleRate ||
          wfx->nChannels != row.audio.channels || static_cast<int>(bitrate / 1000) != row.audio.kbps)
        continue;
      ComPtr<IWMStreamConfig> s;
      Check(profile->CreateNewStream(WMMEDIATYPE_Audio, s.Put()), "audio stream");
      Check(s->SetBitrate(bitrate), "bit rate");
      Check(s->SetBufferWindow(3000), "buffer window");
      Check(s.As<IWMMediaProps>()->SetMediaType(type.Get()), "audio media type");
      Name(s.Get(), u"Audio Stream", u"Audio", number);
      Check(profile->AddStream(s.Get()), "add audio");
      *description += "audio " + Kbps(bitrate) + ", " + std::to_string(wfx->nSamplesPerSec) + " Hz, " +
                      (wfx->nChannels == 2 ? "stereo" : "mono");
      return;
    }
    // Reached when no format of the chosen codec matches the row; it ends the whole run, as main
    // catches outside its loop.
    throw Failure{std::string("no audio format for ") + row.name, E_FAIL};
  }

  void AddVideo(IWMProfile* profile, const SystemProfile& row, WORD number, std::string* description) {
    // Each version its own codec, an older one where the catalogue lacks it.
    static const std::vector<std::u16string> byVersion[3] = {
        {u"Windows Media Video V7", u"Windows Media Video V8"},
        {u"Windows Media Video V8", u"Windows Media Video V7"},
        {u"Windows Media Video 9", u"Windows Media Video V8", u"Windows Media Video V7"}};
    DWORD codec = FindCodec(codecCatalogue.Get(), WMMEDIATYPE_Video, byVersion[row.version - 7]);
    ComPtr<IWMStreamConfig> format;
    // Format 0 serves as a template: its size, bit rate and frame duration are overwritten below
    // with the row's values.
    Check(codecCatalogue->GetCodecFormat(WMMEDIATYPE_Video, codec, 0, format.Put()), "video format");
    MediaTypeBuffer type = MediaTypeOf(format.Get());
    // Points into type, so the edits made through it are what SetMediaType receives further down.
    VIDEOINFOHEADER* vih = type.FormatAs<VIDEOINFOHEADER>();
    if (!vih) throw Failure{"video template", E_FAIL};
    const VideoSettings& v = row.video;
    vih->rcSource = vih->rcTarget = {0, 0, v.width, v.height};
    vih->dwBitRate = static_cast<DWORD>(v.bitrate);
    // Frame duration in 100-ns units, truncated by the cast: 15 fps gives 666666 and 30 fps gives
    // 333333.
    vih->AvgTimePerFrame = static_cast<LONGLONG>(10000000.0 / v.fps);
    vih->bmiHeader.biWidth = v.width;
    vih->bmiHeader.biHeight = v.height;

    ComPtr<IWMStreamConfig> s;
    Check(profile->CreateNewStream(WMMEDIATYPE_Video, s.Put()), "video stream");
    Check(s->SetBitrate(static_cast<DWORD>(v.bitrate)), "bit rate");
    // The window is in milliseconds: rates below 100000 bit/s get 5 seconds, and 100000 itself
    // gets 3.
    Check(s->SetBufferWindow(v.bitrate < 100000 ? 5000 : 3000), "buffer window");
    ComPtr<IWMVideoMediaProps> props = s.As<IWMVideoMediaProps>();
    Check(props->SetMediaType(type.Get()), "video media type");
    Check(props->SetQuality(80), "quality");
    // Seconds to 100-ns units, widened to 64 bits before multiplying, because from 215 seconds on
    // the product would overflow a 32-bit int.
    Check(props->SetMaxKeyFrameSpacing(LONGLONG{v.secondsPerKey} * 10000000), "key frame spacing");
    Name(s.Get(), u"Video Stream", u"Video", number);
    Check(profile->AddStream(s.Get()), "add video");
    char fps[32];
    // %g drops trailing zeros, so 30.0 reads "30" and 29.97 stays "29.97".
    std::snprintf(fps, sizeof fps, "%g", v.fps);
    *description += "video " + Kbps(v.bitrate) + ", " + std::to_string(v.width) + "x" + std::to_string(v.height) +
                    ", " + fps + " fps";
  }

  ComPtr<IWMProfileManager> manager;
  ComPtr<IWMCodecInfo3> codecCatalogue;
};

}  // namespace
}  // namespace kolvat::tools

// Returns 2 for wrong usage, 1 when building or writing fails and 0 on success.
int main(int argc, char** argv) {
  using namespace kolvat::tools;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-system-profiles OUTPUT.prx\n");
    return 2;
  }
  try {
    Builder builder;
    // The whole document is built in memory before the output is opened, so a failed profile
    // leaves an existing file as it was.
    std::string out = "<PRX>\n";
    for (const SystemProfile& row : SystemProfiles()) out += kolvat::Utf16ToUtf8(builder.Build(row)) + "\n";
    out += "</PRX>\n";
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out;
    // The stream's error state persists, so this one test after the flush covers a failed open as
    // well as a failed write.
    if (!file.flush()) {
      std::fprintf(stderr, "cannot write %s\n", argv[1]);
      return 1;
    }
    std::printf("%zu profiles written to %s\n", SystemProfiles().size(), argv[1]);
    return 0;
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s failed (0x%08X)\n", f.what.c_str(), static_cast<unsigned>(f.hr));
    return 1;
  }
}
