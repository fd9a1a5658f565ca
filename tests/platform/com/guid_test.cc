/*
 * Checks that a GUID survives conversion to text and to bytes and back, and that malformed text is
 * refused.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

namespace kolvat {
namespace {

TEST(Guid, RegistryFormRoundTrips) {
  constexpr GUID kAsfHeader = MakeGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
  EXPECT_EQ(GuidToString(kAsfHeader), "{75B22630-668E-11CF-A6D9-00AA0062CE6C}");
  EXPECT_EQ(GuidFromString("{75b22630-668e-11cf-a6d9-00aa0062ce6c}"), kAsfHeader);
  EXPECT_EQ(GuidFromString("75B22630-668E-11CF-A6D9-00AA0062CE6C"), kAsfHeader);
  // One hex digit short in the last group, then a plus sign in place of the first hyphen.
  EXPECT_FALSE(GuidFromString("{75B22630-668E-11CF-A6D9-00AA0062CE6}"));
  EXPECT_FALSE(GuidFromString("{75B22630+668E-11CF-A6D9-00AA0062CE6C}"));
  // The first three fields are stored little-endian, so 75B22630 becomes 30 26 B2 75.
  auto bytes = GuidToBytes(kAsfHeader);
  const std::uint8_t stored[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                   0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), stored));
  EXPECT_EQ(GuidFromBytes(stored), kAsfHeader);
  EXPECT_EQ(GUID_NULL, GUID{});
}

}  // namespace
}  // namespace kolvat
