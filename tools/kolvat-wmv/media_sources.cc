/*
 * Supplies the pictures and sound to be encoded, behind the VideoSource and AudioSource
 * interfaces. The functions at the end create the sources; the classes themselves stay private to
 * this unit. Each video source owns the array that Next returns and may overwrite or replace it on
 * the following call, so a caller must finish with one frame before asking for another. Next
 * returns null at the end, and Read returns 0. Problems with a file or folder are thrown as
 * Failure, some on creation and others only when the frame concerned is read.
 */
#include "media_sources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "failure.h"
#include "image_file.h"
#include "picture.h"
#include "test_pattern.h"

namespace kolvat::cli {
namespace {

class Pattern final : public VideoSource {
 public:
  Pattern(int width, int height, double rate, long count)
      : array(NewVideoArray(width, height)), arrayWidth(width), arrayHeight(height), ratePerSecond(rate), frameCount(count) {}
  long FrameCount() const override { return frameCount; }
  SAFEARRAY* Next() override {
    if (index >= frameCount) return nullptr;
    // Pictures are numbered from 0, so the last one drawn is `frameCount - 1`.
    DrawTestPicture(index++, ratePerSecond, arrayWidth, arrayHeight, ArrayBytes(array.get()));
    return array.get();
  }

 private:
  SafeArrayPtr array;
  int arrayWidth, arrayHeight;
  double ratePerSecond;
  long frameCount, index = 0;
};

// The PNG and BMP files of a folder, in name order; Failure when there are none.
std::vector<std::filesystem::path> PictureFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string extension = entry.path().extension().string();
    // Lower-cased so that ".PNG" counts too. The unsigned parameter matters: tolower is undefined
    // for negative char values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (entry.is_regular_file() && (extension == ".png" || extension == ".bmp")) files.push_back(entry.path());
  }
  // A folder that cannot be opened gives an empty loop, so this comes before the empty test, which
  // would otherwise hide the cause.
  if (error) ThrowToolFailure(folder, error.message());
  if (files.empty()) ThrowToolFailure(folder, "no PNG or BMP files in the folder");
  // Directory order is unspecified. Names compare as text, not as numbers: "10.png" comes before
  // "2.png", so numbered pictures need leading zeros.
  std::sort(files.begin(), files.end());
  return files;
}

// The list is fixed on creation, but each picture is decoded only when its turn comes, so a
// damaged one fails midway.
class Folder final : public VideoSource {
 public:
  explicit Folder(const std::string& folder) : files(PictureFiles(folder)) {}
  long FrameCount() const override { return static_cast<long>(files.size()); }
  SAFEARRAY* Next() override {
    if (index >= files.size()) return nullptr;
    Picture picture = ReadImageFile(files[index++].string());
    // The array is reused while the size stays the same. A picture of another size gets a new
    // array; nothing here scales it or refuses it.
    if (!array || picture.width != arrayWidth || picture.height != arrayHeight) {
      array = NewVideoArray(picture.width, picture.height);
      arrayWidth = picture.width;
      arrayHeight = picture.height;
    }
    VideoArrayFromPicture(picture, ArrayBytes(array.get()));
    return array.get();
  }

 private:
  std::vector<std::filesystem::path> files;
  std::size_t index = 0;
  SafeArrayPtr array;
  int arrayWidth = 0, arrayHeight = 0;
};

// Frames of 4 x width x height bytes, back to back without a header, from a file or, for "-",
// standard input.
class Raw final : public VideoSource {
 public:
  Raw(const std::string& path, FrameSize size)
      : filePath(path), array(NewVideoArray(size.width, size.height)),
        frameBytes(4 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
    if (path == "-") {
      file = stdin;
      return;
    }
    file = std::fopen(path.c_str(), "rb");
    if (!file) ThrowErrnoFailure(path);
    std::error_code error;
    auto bytes = std::filesystem::file_size(path, error);
    // Stays -1 for standard input or when the size cannot be had. The division drops a partial
    // frame: at 320x240 a frame is 307200 bytes, so 1000000 bytes count as 3, and the fourth Next
    // throws on the 78400 left over.
    if (!error) frameCount = static_cast<long>(bytes / frameBytes);
  }
  ~Raw() override {
    if (file && file != stdin) std::fclose(file);
  }
  long FrameCount() const override { return frameCount; }
  SAFEARRAY* Next() override {
    std::size_t got = std::fread(ArrayBytes(array.get()), 1, frameBytes, file);
    if (got == frameBytes) return array.get();
    // Tested first, since a read error also gives a short count and would be mistaken for a wrong
    // frame size.
    if (std::ferror(file)) ThrowErrnoFailure(filePath);
    // A short last frame is not a frame; say so rather than drop it silently.
    if (got != 0) ThrowToolFailure(filePath, "ends inside a frame (size does not match --raw-size)");
    return nullptr;
  }

 private:
  std::string filePath;
  SafeArrayPtr array;
  std::size_t frameBytes;
  std::FILE* file = nullptr;
  long frameCount = -1;
};

class Generated final : public AudioSource {
 public:
  Generated(long rate, long channels, std::int64_t frames, bool tone)
      : ratePerSecond(rate), channelCount(channels), frameTotal(frames), withTone(tone) {}
  long Rate() const override { return ratePerSecond; }
  long Channels() const override { return channelCount; }
  long Read(std::int16_t* out, long frames) override {
    // Taken in 64 bits before narrowing; the result cannot exceed `frames`. With 100000 frames in
    // all and 96000 done, a request for 48000 gets 4000, and the next gets 0.
    long n = static_cast<long>(std::min<std::int64_t>(frames, frameTotal - done));
    if (n <= 0) return 0;
    // `out` needs room for `n * channelCount` samples, as a frame holds one sample per channel.
    if (withTone)
      MakeTestTone(done, n, ratePerSecond, channelCount, out);
    else
      std::fill(out, out + n * channelCount, std::int16_t{0});
    done += n;
    return n;
  }

 private:
  long ratePerSecond, channelCount;
  std::int64_t frameTotal, done = 0;
  bool withTone;
};

// Read as it is written, a block at a time.
class WavSource final : public AudioSource {
 public:
  explicit WavSource(const std::string& path) : reader(path) {}
  long Rate() const override { return reader.Rate(); }
  long Channels() const override { return reader.Channels(); }
  long Read(std::int16_t* out, long frames) override { return reader.Read(out, frames); }

 private:
  WavReader reader;
};

}  // namespace

std::unique_ptr<VideoSource> PatternVideo(int width, int height, double rate, long count) {
  return std::make_unique<Pattern>(width, height, rate, count);
}
std::unique_ptr<VideoSource> FolderVideo(const std::string& folder) { return std::make_unique<Folder>(folder); }
// Uses the same sorted list as Folder, so this is the size of the first frame it will deliver.
FrameSize FirstPictureSize(const std::string& folder) {
  const Picture first = ReadImageFile(PictureFiles(folder).front().string());
  return {first.width, first.height};
}
std::unique_ptr<VideoSource> RawVideo(const std::string& path, FrameSize size) {
  return std::make_unique<Raw>(path, size);
}
std::unique_ptr<AudioSource> ToneAudio(long rate, long channels, std::int64_t frames) {
  return std::make_unique<Generated>(rate, channels, frames, true);
}
std::unique_ptr<AudioSource> SilentAudio(long rate, long channels, std::int64_t frames) {
  return std::make_unique<Generated>(rate, channels, frames, false);
}
std::unique_ptr<AudioSource> WavFileAudio(const std::string& path) { return std::make_unique<WavSource>(path); }

}  // namespace kolvat::cli
