// The finished file's header states each stream's bit rate and the play
// duration of what was written, read back by ffprobe and by our reader; a
// rewrite that cannot be made leaves the file as the muxer finished it.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/reader_test_util.h"
#include "platform/wmf/asf/asf_format.h"
#include "platform/wmf/asf/writer_header_patch.h"
#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

constexpr DWORD kVideoRate = 700000, kAudioRate = 64000;
constexpr int kFps = 25;

struct Layout {
  const char* name;
  bool video, audio;
};

// Writes `seconds` of pictures and tone, stamped as the media file object
// does, and ends the file: `end` receives the result when given, else it
// must be S_OK. The writer is left in `*kept` when asked for.
void WriteFile(const std::string& path, const Layout& l, int seconds, HRESULT* end = nullptr,
               ComPtr<IWMWriter>* kept = nullptr) {
  std::vector<FakeStream> streams;
  if (l.video) streams.push_back(FakeVideoStream(WMMEDIASUBTYPE_WMV2, 160, 120, kFps, kVideoRate));
  if (l.audio) {
    streams.push_back(FakeAudioStream(44100, 2, kAudioRate));
    streams.back().number = static_cast<WORD>(streams.size());
  }
  auto writer = NewWriter();
  ASSERT_EQ(writer->SetProfile(MakeFakeProfile(streams).Get()), S_OK);
  ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const InputMap in = FindInputs(writer.Get());
  const auto image = PatternFrame(160, 120, 0, PaddedStride(160));
  const auto pcm = Tone(44100, 2, 44100 / kFps);
  for (int n = 0; n < kFps * seconds; ++n) {
    if (l.video) {
      ASSERT_EQ(WriteBytes(writer.Get(), in.video, QWORD(n) * 400000, image.data(), image.size()), S_OK);
    }
    if (l.audio) {
      ASSERT_EQ(WriteBytes(writer.Get(), in.audio, QWORD(n) * 400000, pcm.data(), pcm.size() * 2), S_OK);
    }
  }
  if (end)
    *end = writer->EndWriting();
  else
    ASSERT_EQ(writer->EndWriting(), S_OK);
  if (kept) *kept = writer;
}

std::map<WORD, DWORD> ReaderBitrates(IWMSyncReader* r) {
  std::map<WORD, DWORD> rates;
  ComPtr<IWMProfile> profile = ComPtr<IWMSyncReader>(r).As<IWMProfile>();
  DWORD count = 0;
  profile->GetStreamCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> c;
    profile->GetStream(i, c.Put());
    WORD n = 0;
    DWORD rate = 0;
    c->GetStreamNumber(&n);
    c->GetBitrate(&rate);
    rates[n] = rate;
  }
  return rates;
}

QWORD ReaderDuration(IWMSyncReader* r) {
  ComPtr<IWMHeaderInfo> info = ComPtr<IWMSyncReader>(r).As<IWMHeaderInfo>();
  WORD stream = 0, length = sizeof(QWORD);
  WMT_ATTR_DATATYPE type;
  QWORD duration = 0;
  EXPECT_EQ(info->GetAttributeByName(&stream, u"Duration", &type, reinterpret_cast<BYTE*>(&duration), &length), S_OK);
  return duration;
}

// Only the finished file is left in its folder: no temporary beside it.
std::size_t FilesIn(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(WriterHeader, BitratesAndDurationReadBack) {
  for (const Layout& l : {Layout{"audio+video", true, true}, Layout{"video", true, false},
                          Layout{"audio", false, true}}) {
    SCOPED_TRACE(l.name);
    const std::string folder = TempDir("writer-header");
    const std::string path = folder + "/out.wmv";
    WriteFile(path, l, 4);
    EXPECT_EQ(FilesIn(folder), 1u);

    const auto format = Probe(path, "");
    EXPECT_EQ(format.count("error"), 0u) << format.at("error");
    // Each stream's duration is the header's. (The file's, as ffprobe
    // reckons it, also counts the sound encoder's start-up before 0.)
    for (const char* stream : {l.video ? "v:0" : nullptr, l.audio ? "a:0" : nullptr})
      if (stream) {
        EXPECT_NEAR(std::stod(Probe(path, stream).at("duration")), 4.0, 0.0005) << stream;
      }
    if (l.video) {
      const auto v = Probe(path, "v:0");
      EXPECT_EQ(v.at("bit_rate"), std::to_string(kVideoRate));
      EXPECT_EQ(v.at("nb_read_frames"), "100");
    }
    if (l.audio) {
      EXPECT_EQ(Probe(path, "a:0").at("bit_rate"), std::to_string(kAudioRate));
    }

    ComPtr<IWMSyncReader> reader;
    ASSERT_EQ(OpenReader(path, &reader), S_OK);
    std::map<WORD, DWORD> want;
    if (l.video) want[1] = kVideoRate;
    if (l.audio) want[l.video ? 2 : 1] = kAudioRate;
    EXPECT_EQ(ReaderBitrates(reader.Get()), want);
    EXPECT_EQ(ReaderDuration(reader.Get()), 40000000u);

    // The index still leads to the right pictures: 2.5 s shows frame 62.
    if (l.video) {
      SelectOnly(reader.Get(), 1);
      ASSERT_EQ(reader->SetRange(25000000, 0), S_OK);
      TakenSample s;
      ASSERT_TRUE(Take(reader.Get(), 1, &s));
      EXPECT_EQ(s.time, 24800000u);
      EXPECT_EQ(TakeAll(reader.Get(), 1).size(), 37u);
    }
    const std::string decoded =
        RunCommand("ffmpeg -nostdin -v error -ss 2 -i '" + path + "' -f null - 2>&1 && echo decoded");
    EXPECT_EQ(decoded, "decoded\n");
  }
}

// The names of a header's Codec List entries, as the bytes give them.
std::vector<std::u16string> CodecListNames(const std::vector<std::uint8_t>& header) {
  asf::Reader h(header);
  for (std::size_t at = asf::kHeaderPrefix; at + asf::kObjectHeader <= header.size();) {
    const QWORD size = h.At<QWORD>(at + 16);
    if (size < asf::kObjectHeader || size > header.size() - at) break;
    if (h.GuidAt(at, asf::kCodecListObject)) {
      asf::Reader r(header.data() + at, std::size_t(size));
      r.Skip(asf::kObjectHeader + 16);
      std::vector<std::u16string> names(r.Read<DWORD>());
      for (std::u16string& name : names) {
        r.Read<WORD>();
        name = r.Text(2 * std::size_t(r.Read<WORD>()));
        r.Skip(2 * std::size_t(r.Read<WORD>()));
        r.Skip(r.Read<WORD>());
      }
      EXPECT_TRUE(r.Ok());
      EXPECT_EQ(r.Left(), 0u);
      return names;
    }
    at += std::size_t(size);
  }
  ADD_FAILURE() << "no codec list";
  return {};
}

std::vector<std::uint8_t> HeaderOf(const std::vector<BYTE>& file) {
  std::uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size |= std::uint64_t(file.at(16 + i)) << (8 * i);
  return std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
}

// The Codec List names each video codec as the codec catalogue does (the
// muxer writes its own short name), whichever version the profile asks
// for; the sound's entry and the file's readability stay.
TEST(WriterHeader, CodecListNamesTheCatalogueCodecs) {
  struct Case {
    GUID subtype;
    const char16_t* name;
    const char* ffmpegName;
  };
  for (const Case& c : {Case{WMMEDIASUBTYPE_WMV1, u"Windows Media Video V7", "wmv1"},
                        Case{WMMEDIASUBTYPE_WMV2, u"Windows Media Video V8", "wmv2"},
                        Case{WMMEDIASUBTYPE_WMV3, u"Windows Media Video 9", "wmv3"}}) {
    SCOPED_TRACE(c.ffmpegName);
    std::vector<FakeStream> streams = {FakeAudioStream(44100, 2, kAudioRate),
                                       FakeVideoStream(c.subtype, 160, 120, kFps, kVideoRate)};
    streams[1].number = 2;
    auto writer = NewWriter();
    ASSERT_EQ(writer->SetProfile(MakeFakeProfile(streams).Get()), S_OK);
    const std::string path = TempDir("writer-header-codecs") + "/out.wmv";
    ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    const InputMap in = FindInputs(writer.Get());
    const auto image = PatternFrame(160, 120, 0, PaddedStride(160));
    const auto pcm = Tone(44100, 2, 44100 / kFps);
    for (int n = 0; n < 10; ++n) {
      ASSERT_EQ(WriteBytes(writer.Get(), in.video, QWORD(n) * 400000, image.data(), image.size()), S_OK);
      ASSERT_EQ(WriteBytes(writer.Get(), in.audio, QWORD(n) * 400000, pcm.data(), pcm.size() * 2), S_OK);
    }
    ASSERT_EQ(writer->EndWriting(), S_OK);
    const std::vector<std::u16string> want = {u"Windows Media Audio V8", c.name};
    EXPECT_EQ(CodecListNames(HeaderOf(ReadFileBytes(path))), want);
    EXPECT_EQ(Probe(path, "v:0").at("codec_name"), c.ffmpegName);
    EXPECT_EQ(Probe(path, "v:0").at("nb_read_frames"), "10");
  }
}

// A Codec List whose entries run past the object is damage, not a header.
TEST(WriterHeader, DamagedCodecListIsRefused) {
  const std::string path = TempDir("writer-header-damaged") + "/out.wmv";
  WriteFile(path, Layout{"video", true, false}, 1);
  const auto file = ReadFileBytes(path);
  auto header = HeaderOf(file);
  asf::HeaderFacts facts;
  facts.codecNames = {u"Windows Media Video V8"};
  std::vector<std::uint8_t> out;
  ASSERT_EQ(asf::PatchHeaderBytes(header, file.size(), facts, &out), S_OK);
  EXPECT_EQ(CodecListNames(out), facts.codecNames);
  // The entry count claims one more entry than the object holds.
  const auto id = GuidToBytes(asf::kCodecListObject);
  const auto at = std::search(header.begin(), header.end(), id.begin(), id.end());
  ASSERT_NE(at, header.end());
  at[asf::kObjectHeader + 16] += 1;
  EXPECT_EQ(asf::PatchHeaderBytes(header, file.size(), facts, &out), NS_E_INVALID_DATA);
}

HRESULT FailRename(const std::string& temp) {
  // The new file is made beside the old one.
  struct stat st {};
  EXPECT_EQ(::stat(temp.c_str(), &st), 0);
  return E_DISK_FULL;
}

// A rewrite that fails (the disk full) fails the end, leaving the file as
// the muxer finished it; ending again, with room, completes it.
TEST(WriterHeader, FailedRewriteFailsTheEndAndCanBeRetried) {
  const std::string folder = TempDir("writer-header-fail");
  const std::string path = folder + "/out.wmv";
  asf::SetBeforeRenameHookForTesting(&FailRename);
  HRESULT end = S_OK;
  ComPtr<IWMWriter> writer;
  WriteFile(path, Layout{"audio+video", true, true}, 2, &end, &writer);
  asf::SetBeforeRenameHookForTesting(nullptr);
  EXPECT_EQ(end, E_DISK_FULL);
  EXPECT_EQ(FilesIn(folder), 1u);

  // As the muxer left it: no stated video rate, but whole and readable.
  EXPECT_EQ(Probe(path, "v:0").at("nb_read_frames"), "50");
  EXPECT_EQ(Probe(path, "v:0").at("bit_rate"), "N/A");
  ComPtr<IWMSyncReader> reader;
  ASSERT_EQ(OpenReader(path, &reader), S_OK);
  EXPECT_EQ(TakeAll(reader.Get(), 1).size(), 50u);
  reader.Reset();

  ASSERT_EQ(writer->EndWriting(), S_OK);
  EXPECT_EQ(Probe(path, "v:0").at("bit_rate"), std::to_string(kVideoRate));
  EXPECT_EQ(FilesIn(folder), 1u);
  EXPECT_EQ(writer->EndWriting(), NS_E_INVALID_REQUEST);
}

// A header that already states rates (a Windows-made file): its rates are
// replaced, not doubled, and its own extended stream records stay.
TEST(WriterHeader, PatchReplacesStatedRates) {
  KOLVAT_REQUIRE_TESTDATA();
  const std::string source = TestDataPath("media/dsnet_p.wmv");
  const auto file = ReadFileBytes(source);
  const auto header = HeaderOf(file);
  asf::HeaderFacts facts;
  facts.streams = {{2, 123456, 0, 0, 0}, {1, 32000, 0, 0, 0}};
  std::vector<std::uint8_t> patched;
  ASSERT_EQ(asf::PatchHeaderBytes(header, file.size(), facts, &patched), S_OK);
  EXPECT_EQ(patched.size(), header.size());  // same objects, same sizes

  const std::string copy = TempDir("writer-header-patch") + "/copy.wmv";
  std::filesystem::copy_file(source, copy);
  ASSERT_EQ(asf::PatchAsfHeader(copy, facts), S_OK);
  const auto after = ReadFileBytes(copy);
  ASSERT_EQ(after.size(), file.size());
  EXPECT_TRUE(std::equal(file.begin() + header.size(), file.end(), after.begin() + header.size()));
  // Nothing to change: the file is not rewritten.
  struct stat before {}, later {};
  ::stat(copy.c_str(), &before);
  ASSERT_EQ(asf::PatchAsfHeader(copy, facts), S_OK);
  ::stat(copy.c_str(), &later);
  EXPECT_EQ(before.st_ino, later.st_ino);
  ComPtr<IWMSyncReader> reader;
  ASSERT_EQ(OpenReader(copy, &reader), S_OK);
  EXPECT_EQ(ReaderBitrates(reader.Get())[2], 123456u);
  EXPECT_EQ(Probe(copy, "v:0").at("bit_rate"), "185000");  // its extended record's, untouched

  std::vector<std::uint8_t> out;
  auto broken = header;
  broken.resize(header.size() - 10);
  EXPECT_EQ(asf::PatchHeaderBytes(broken, file.size(), facts, &out), NS_E_INVALID_DATA);
  EXPECT_EQ(asf::PatchHeaderBytes({}, 0, facts, &out), NS_E_INVALID_DATA);
  EXPECT_EQ(asf::PatchAsfHeader(TempDir("writer-header-none") + "/missing.wmv", facts), NS_E_FILE_OPEN_FAILED);

  // Through a link, the file linked to is patched and the link stays.
  const std::string link = TempDir("writer-header-link") + "/link.wmv";
  std::filesystem::create_symlink(copy, link);
  facts.streams = {{2, 654321, 0, 0, 0}};
  ASSERT_EQ(asf::PatchAsfHeader(link, facts), S_OK);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  ASSERT_EQ(OpenReader(copy, &reader), S_OK);
  EXPECT_EQ(ReaderBitrates(reader.Get())[2], 654321u);
}

}  // namespace
}  // namespace kolvat::test
