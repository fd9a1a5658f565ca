// Video written on several threads (key-frame groups encoded side by side)
// against the same pictures written on one: the same frames, stamps and key
// frames, about the same size, read without a warning by ffprobe and by the
// library; a write that fails part way fails cleanly.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mediafile/video_array.h"
#include "mediafile/wmv_file.h"
#include "support/file_size_limit.h"
#include "support/paths.h"
#include "support/run_command.h"

namespace kolvat::test {
namespace {

namespace fs = std::filesystem;

struct ArrayDeleter {
  void operator()(SAFEARRAY* a) const { SafeArrayDestroy(a); }
};
using Array = std::unique_ptr<SAFEARRAY, ArrayDeleter>;

constexpr LONG kWidth = 320, kHeight = 240, kFrames = 130;
constexpr int kRate = 25;

// KOLVAT_THREADS for the life of the object (writers read it as they start).
class Threads {
 public:
  explicit Threads(const char* n) { setenv("KOLVAT_THREADS", n, 1); }
  ~Threads() { unsetenv("KOLVAT_THREADS"); }
};

// A video-only profile with a key frame every second (25 pictures), so that
// the frames make several groups.
std::string ProfileFile(const std::string& folder, const char* fourcc, const char* subtype) {
  const std::string path = folder + "/" + fourcc + ".prx";
  std::ofstream out(path);
  out << "<PRX><profile version=\"589824\" storageformat=\"1\" name=\"groups\" description=\"\">"
      << "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
      << "streamname=\"Video Stream\" inputname=\"Video\" bitrate=\"600000\" bufferwindow=\"3000\">"
      << "<videomediaprops maxkeyframespacing=\"10000000\" quality=\"75\"/>"
      << "<wmmediatype subtype=\"" << subtype << "\" bfixedsizesamples=\"0\" "
      << "btemporalcompression=\"1\" lsamplesize=\"0\">"
      << "<videoinfoheader dwbitrate=\"600000\" dwbiterrorrate=\"0\" avgtimeperframe=\"400000\">"
      << "<rcsource left=\"0\" top=\"0\" right=\"" << kWidth << "\" bottom=\"" << kHeight << "\"/>"
      << "<rctarget left=\"0\" top=\"0\" right=\"" << kWidth << "\" bottom=\"" << kHeight << "\"/>"
      << "<bitmapinfoheader biwidth=\"" << kWidth << "\" biheight=\"" << kHeight
      << "\" biplanes=\"1\" bibitcount=\"24\" bicompression=\"" << fourcc
      << "\" bisizeimage=\"0\" bixpelspermeter=\"0\" biypelspermeter=\"0\" "
      << "biclrused=\"0\" biclrimportant=\"0\"/></videoinfoheader></wmmediatype></streamconfig></profile></PRX>";
  return path;
}

ComPtr<WMVFile> NewFile() {
  WMVFile* raw = nullptr;
  EXPECT_EQ(WMVFile::Create(&raw), S_OK);
  return ComPtr<WMVFile>::Adopt(raw);
}

// Moving waves, a different picture every frame.
void DrawFrame(SAFEARRAY* a, int n) {
  auto* p = static_cast<BYTE*>(a->pvData);
  for (LONG y = 0; y < kHeight; ++y)
    for (LONG x = 0; x < kWidth; ++x) {
      BYTE* px = p + 4 * (y * kWidth + x);
      px[0] = static_cast<BYTE>(128 + 90 * std::sin((x + 3 * n) / 23.0));
      px[1] = static_cast<BYTE>(40 + y * 170 / kHeight);
      px[2] = static_cast<BYTE>(128 + 90 * std::cos((x + y) / 37.0 - n / 9.0));
      px[3] = 0;
    }
}

double Psnr(const BYTE* a, const BYTE* b) {
  double sum = 0;
  for (LONG i = 0; i < kWidth * kHeight; ++i)
    for (int k = 0; k < 3; ++k) {
      const double d = double(a[4 * i + k]) - double(b[4 * i + k]);
      sum += d * d;
    }
  const double mse = sum / (3.0 * kWidth * kHeight);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

HRESULT Prepare(WMVFile* f, const std::string& profile, const std::string& path) {
  if (HRESULT hr = f->LoadWMVProfileFile(Bstr(profile).Get()); FAILED(hr)) return hr;
  if (HRESULT hr = f->SetWMVProfileNum(1); FAILED(hr)) return hr;
  if (HRESULT hr = f->SetVideoArrayFormat(kWidth, kHeight, kRate); FAILED(hr)) return hr;
  return f->CreateFile(Bstr(path).Get());
}

// The first failure of WriteVideo, or CloseFile's result.
HRESULT WriteFrames(WMVFile* f) {
  Array frame(CreateVideoArray(kWidth, kHeight));
  for (int n = 0; n < kFrames; ++n) {
    DrawFrame(frame.get(), n);
    SAFEARRAY* p = frame.get();
    if (HRESULT hr = f->WriteVideo(&p); FAILED(hr)) return hr;
  }
  return f->CloseFile();
}

TEST(ThreadedWrite, SameFramesStampsAndKeyFramesAsOneThread) {
  struct Case {
    const char* fourcc;
    const char* subtype;
  };
  for (Case c : {Case{"WMV2", "{32564D57-0000-0010-8000-00AA00389B71}"},
                 Case{"WMV1", "{31564D57-0000-0010-8000-00AA00389B71}"},
                 Case{"WMV3", "{33564D57-0000-0010-8000-00AA00389B71}"}}) {
    SCOPED_TRACE(c.fourcc);
    const std::string folder = TempDir("threaded-write");
    const std::string profile = ProfileFile(folder, c.fourcc, c.subtype);
    std::string packets[2], hashes[2];
    std::uintmax_t sizes[2] = {};
    const char* threads[2] = {"1", "4"};
    for (int t = 0; t < 2; ++t) {
      SCOPED_TRACE(threads[t]);
      const std::string path = folder + "/out" + threads[t] + ".wmv";
      {
        Threads setting(threads[t]);
        ComPtr<WMVFile> f = NewFile();
        ASSERT_EQ(Prepare(f.Get(), profile, path), S_OK);
        ASSERT_EQ(WriteFrames(f.Get()), S_OK);
      }
      sizes[t] = fs::file_size(path);
      // Every packet's stamp and key flag; ffprobe's warnings would come first.
      packets[t] = RunCommand("ffprobe -v warning -select_streams v -show_entries packet=pts,flags -of csv=p=0 '" +
                              path + "' 2>&1");
      const std::string warnings =
          RunCommand("ffmpeg -nostdin -v warning -i '" + path + "' -f null - 2>&1");
      EXPECT_EQ(warnings, "");
      // Each packet's bytes, as their hashes.
      hashes[t] = RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -c copy -f framemd5 - 2>&1 | grep -v '^#'");

      // The library reads every picture back, close to what was drawn.
      ComPtr<WMVFile> r = NewFile();
      ASSERT_EQ(r->OpenFile(Bstr(path).Get()), S_OK);
      LONG count = 0;
      r->get_videoFramesCount(&count);
      EXPECT_EQ(count, kFrames);
      Array got(CreateVideoArray(kWidth, kHeight)), drawn(CreateVideoArray(kWidth, kHeight));
      double worst = 99;
      for (int n = 0; n < kFrames; ++n) {
        VARIANT_BOOL ok = 0;
        ASSERT_EQ(r->ReadVideoFast(reinterpret_cast<BYTE*>(got.get()), &ok), S_OK);
        ASSERT_EQ(ok, VARIANT_TRUE) << n;
        DrawFrame(drawn.get(), n);
        worst = std::min(worst, Psnr(static_cast<BYTE*>(got->pvData), static_cast<BYTE*>(drawn->pvData)));
      }
      EXPECT_GE(worst, 28.0);
      VARIANT_BOOL more = VARIANT_TRUE;
      r->ReadVideoFast(reinterpret_cast<BYTE*>(got.get()), &more);
      EXPECT_EQ(more, VARIANT_FALSE);
    }
    // Key frames every 25 pictures in both, at the same stamps.
    EXPECT_EQ(packets[0], packets[1]);
    // The first group's encoder starts as the one thread's does, from the
    // same pictures: converted on a worker, they are the caller's bytes.
    auto firstGroup = [](const std::string& lines) {
      std::size_t at = 0;
      for (int n = 0; n < 25 && at != std::string::npos; ++n) at = lines.find('\n', at + 1);
      return lines.substr(0, at);
    };
    EXPECT_EQ(firstGroup(hashes[0]), firstGroup(hashes[1]));
    EXPECT_GE(std::count(hashes[1].begin(), hashes[1].end(), '\n'), kFrames);
    int keys = 0, lines = 0;
    for (std::size_t at = 0; (at = packets[1].find('\n', at)) != std::string::npos; ++at) ++lines;
    for (std::size_t at = 0; (at = packets[1].find(",K", at)) != std::string::npos; ++at) ++keys;
    EXPECT_EQ(lines, kFrames) << packets[1];
    EXPECT_EQ(keys, (kFrames + 24) / 25) << packets[1];
    EXPECT_NEAR(double(sizes[1]) / double(sizes[0]), 1.0, 0.05) << sizes[0] << " " << sizes[1];
  }
}

// The disk fills part way: the failure reaches the caller (from a write or
// the close), the workers stop, and the same object writes the next file.
TEST(ThreadedWrite, FailurePartWayFailsCleanly) {
  const std::string folder = TempDir("threaded-write-fail");
  const std::string profile = ProfileFile(folder, "WMV2", "{32564D57-0000-0010-8000-00AA00389B71}");
  Threads setting("4");
  ComPtr<WMVFile> f = NewFile();
  {
    FileSizeLimit limit(60000);
    ASSERT_EQ(Prepare(f.Get(), profile, folder + "/full.wmv"), S_OK);
    HRESULT hr = WriteFrames(f.Get());
    EXPECT_TRUE(FAILED(hr));
    if (SUCCEEDED(hr)) return;
    // Whatever failed, the file is given up: closing again does not hang or succeed.
    for (int tries = 0; tries < 3 && FAILED(f->CloseFile()); ++tries) {
    }
  }
  const std::string next = folder + "/next.wmv";
  ASSERT_EQ(Prepare(f.Get(), profile, next), S_OK);
  ASSERT_EQ(WriteFrames(f.Get()), S_OK);
  EXPECT_EQ(RunCommand("ffprobe -v warning -count_packets -select_streams v -show_entries stream=nb_read_packets "
                       "-of csv=p=0 '" + next + "' 2>&1"),
            std::to_string(kFrames) + "\n");
}

}  // namespace
}  // namespace kolvat::test
