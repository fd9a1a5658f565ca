// Converted sound after a seek is the same whatever was read before it: the
// converter starts afresh at the new position.
#include <gtest/gtest.h>

#include "audio_helpers.h"

namespace kolvat::test {
namespace {

std::vector<std::int16_t> ConvertedAfterSeek(bool readFirst) {
  ScriptedRuntime runtime;
  ComPtr<WMVFile> file = NewWMVFile(runtime);
  EXPECT_EQ(OpenPath(file.Get(), FixturePath("tone-av-25fps.wmv")), S_OK);
  EXPECT_EQ(file->SetAudioArrayFormat(22050, 1), S_OK);
  if (readFirst) Read(file.Get(), 3000);
  EXPECT_EQ(file->SeekToFrame(50), S_OK);
  return Read(file.Get(), 4410);
}

TEST(AudioSeekConversion, SoundAfterASeekDoesNotDependOnWhatCameBefore) {
  const std::vector<std::int16_t> fresh = ConvertedAfterSeek(false);
  const std::vector<std::int16_t> after = ConvertedAfterSeek(true);
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(fresh, after);
}

}  // namespace
}  // namespace kolvat::test
