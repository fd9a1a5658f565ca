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
      : array_(NewVideoArray(width, height)), width_(width), height_(height), rate_(rate), count_(count) {}
  long FrameCount() const override { return count_; }
  SAFEARRAY* Next() override {
    if (index_ >= count_) return nullptr;
    DrawTestPicture(index_++, rate_, width_, height_, ArrayBytes(array_.get()));
    return array_.get();
  }

 private:
  SafeArrayPtr array_;
  int width_, height_;
  double rate_;
  long count_, index_ = 0;
};

class Folder final : public VideoSource {
 public:
  explicit Folder(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      std::string extension = entry.path().extension().string();
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (entry.is_regular_file() && (extension == ".png" || extension == ".bmp")) files_.push_back(entry.path());
    }
    if (error) ThrowToolFailure(folder, error.message());
    if (files_.empty()) ThrowToolFailure(folder, "no PNG or BMP files in the folder");
    std::sort(files_.begin(), files_.end());
  }
  long FrameCount() const override { return static_cast<long>(files_.size()); }
  SAFEARRAY* Next() override {
    if (index_ >= files_.size()) return nullptr;
    Picture picture = ReadImageFile(files_[index_++].string());
    if (!array_ || picture.width != width_ || picture.height != height_) {
      array_ = NewVideoArray(picture.width, picture.height);
      width_ = picture.width;
      height_ = picture.height;
    }
    VideoArrayFromPicture(picture, ArrayBytes(array_.get()));
    return array_.get();
  }

 private:
  std::vector<std::filesystem::path> files_;
  std::size_t index_ = 0;
  SafeArrayPtr array_;
  int width_ = 0, height_ = 0;
};

class Raw final : public VideoSource {
 public:
  Raw(const std::string& path, FrameSize size)
      : path_(path), array_(NewVideoArray(size.width, size.height)),
        frameBytes_(4 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
    if (path == "-") {
      file_ = stdin;
      return;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) ThrowErrnoFailure(path);
    std::error_code error;
    auto bytes = std::filesystem::file_size(path, error);
    if (!error) count_ = static_cast<long>(bytes / frameBytes_);
  }
  ~Raw() override {
    if (file_ && file_ != stdin) std::fclose(file_);
  }
  long FrameCount() const override { return count_; }
  SAFEARRAY* Next() override {
    std::size_t got = std::fread(ArrayBytes(array_.get()), 1, frameBytes_, file_);
    if (got == frameBytes_) return array_.get();
    if (std::ferror(file_)) ThrowErrnoFailure(path_);
    // A short last frame is not a frame; say so rather than drop it silently.
    if (got != 0) ThrowToolFailure(path_, "ends inside a frame (size does not match --raw-size)");
    return nullptr;
  }

 private:
  std::string path_;
  SafeArrayPtr array_;
  std::size_t frameBytes_;
  std::FILE* file_ = nullptr;
  long count_ = -1;
};

class Generated final : public AudioSource {
 public:
  Generated(long rate, long channels, std::int64_t frames, bool tone)
      : rate_(rate), channels_(channels), frames_(frames), tone_(tone) {}
  long Rate() const override { return rate_; }
  long Channels() const override { return channels_; }
  long Read(std::int16_t* out, long frames) override {
    long n = static_cast<long>(std::min<std::int64_t>(frames, frames_ - done_));
    if (n <= 0) return 0;
    if (tone_)
      MakeTestTone(done_, n, rate_, channels_, out);
    else
      std::fill(out, out + n * channels_, std::int16_t{0});
    done_ += n;
    return n;
  }

 private:
  long rate_, channels_;
  std::int64_t frames_, done_ = 0;
  bool tone_;
};

class WavSource final : public AudioSource {
 public:
  explicit WavSource(const std::string& path) : audio_(ReadWavFile(path)) {}
  long Rate() const override { return audio_.rate; }
  long Channels() const override { return audio_.channels; }
  long Read(std::int16_t* out, long frames) override {
    const std::size_t total = audio_.samples.size() / static_cast<std::size_t>(audio_.channels);
    const long n = static_cast<long>(std::min<std::size_t>(static_cast<std::size_t>(frames), total - next_));
    std::copy_n(audio_.samples.data() + next_ * audio_.channels, n * audio_.channels, out);
    next_ += static_cast<std::size_t>(n);
    return n;
  }

 private:
  WavAudio audio_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<VideoSource> PatternVideo(int width, int height, double rate, long count) {
  return std::make_unique<Pattern>(width, height, rate, count);
}
std::unique_ptr<VideoSource> FolderVideo(const std::string& folder) { return std::make_unique<Folder>(folder); }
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
