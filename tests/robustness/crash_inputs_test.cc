// Inputs the fuzz targets once crashed on (tests/robustness/crashes/<target>/),
// replayed through the same drivers. Each must now pass without a fault; the
// sanitizer build sees any that still reads or writes out of bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/wmf/profile.h"
#include "robustness/robustness_util.h"

namespace kolvat::test {
namespace {

namespace fs = std::filesystem;

// Replays stored input files, one folder per target, through the shared drivers. CrashInputs lists
// the regular files of a folder, and each test feeds them one after another to objects it creates
// once, so state left by one input is still there for the next. A folder that does not exist gives
// an empty list, and its test then passes without a single pass of the loop.
std::vector<std::string> CrashInputs(const std::string& target) {
  std::vector<std::string> files;
  const fs::path dir = SourcePath("tests/robustness/crashes/" + target);
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path().string());
  return files;
}

TEST(CrashInputs, Media) {
  ComPtr<WMVFile> file = NewWMVFile();
  for (const std::string& path : CrashInputs("media")) {
    SCOPED_TRACE(path);
    robust::ReadOutcome r = robust::OpenAndReadAll(file.Get(), path, 2000);
    // A file may also open. When it is refused, the code and text are checked at once, before
    // later calls can replace the thread's error information.
    if (FAILED(r.open)) ExpectResult(r.open, kFileFormat, "File format error.");
    const std::vector<char> bytes = ReadBytes(path);
    // The bytes of the file choose the sizes and seek targets, so an input repeats the same steps
    // on each run. An empty file still gives a plan: a 1 by 1 array, seek time -500, frame -20.
    robust::PositionAndRead(file.Get(), path,
                            robust::PlanFrom(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ExpectGoodFileReads(file.Get());
  }
}

TEST(CrashInputs, Collections) {
  ComPtr<KolvatProfileManager> manager = NewProfileManager();
  ComPtr<WMVFile> file = NewWMVFile();
  for (const std::string& path : CrashInputs("collection")) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(robust::LoadCollectionEverywhere(manager.Get(), file.Get(), path));
  }
}

TEST(CrashInputs, ProfileTexts) {
  ComPtr<IWMProfileManager> manager;
  ASSERT_EQ(DefaultRuntime().WMCreateProfileManager(manager.Put()), S_OK);
  for (const std::string& path : CrashInputs("profile_data")) {
    SCOPED_TRACE(path);
    const std::vector<char> bytes = ReadBytes(path);
    robust::LoadSaveLoad(manager.Get(),
                         robust::ProfileTextOf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
}

}  // namespace
}  // namespace kolvat::test
