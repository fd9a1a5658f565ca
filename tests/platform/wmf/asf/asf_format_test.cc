// The one reader of ASF header bytes never steps outside what it was given.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wmf/asf/asf_format.h"

namespace kolvat {
namespace {

// These tests pin down how asf::Reader and asf::HasSignature behave at the edges of the bytes they
// are given. At and GuidAt look at an absolute offset, while Read, Skip, Bytes and Text share one
// moving position and a failure state that Ok reports. The expectations on one reader therefore
// depend on their order.
TEST(AsfFormat, ReaderGivesZerosAndFailsPastTheEnd) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  asf::Reader r(bytes);
  EXPECT_EQ(r.At<std::uint16_t>(0), 0x0201);
  // Bytes 2 to 9 are the last eight, so this read fits exactly.
  EXPECT_EQ(r.At<std::uint64_t>(2), 0x0A09080706050403u);
  EXPECT_EQ(r.At<std::uint64_t>(3), 0u);  // one byte short
  EXPECT_EQ(r.At<std::uint8_t>(10), 0u);
  EXPECT_EQ(r.At<std::uint32_t>(~std::size_t{0}), 0u);  // no wrap-around
  EXPECT_EQ(r.GuidAt(0), GUID_NULL);                    // 16 bytes are not there
  EXPECT_FALSE(r.GuidAt(~std::size_t{0}, GUID_NULL));

  // The failed At and GuidAt calls did not move the position, so this reads bytes 0 to 3. Skip(2)
  // then leaves 10 - 4 - 2 = 4 bytes.
  EXPECT_EQ(r.Read<std::uint32_t>(), 0x04030201u);
  EXPECT_TRUE(r.Skip(2));
  EXPECT_EQ(r.Left(), 4u);
  EXPECT_EQ(r.Read<std::uint64_t>(), 0u);  // past the end: zero, failed, at the end
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_EQ(r.Read<std::uint8_t>(), 0u);
  EXPECT_TRUE(r.Bytes(1).empty());
  EXPECT_TRUE(r.Text(2).empty());
  EXPECT_FALSE(r.Skip(1));
  EXPECT_TRUE(r.Skip(0));
}

TEST(AsfFormat, TextStopsAtItsFirstNulAndStepsOverAllItsBytes) {
  const std::vector<std::uint8_t> bytes = {'H', 0, 'i', 0, 0, 0, 'x', 0, 0x2A};
  asf::Reader r(bytes);
  // Eight bytes are four UTF-16 units; the "x" after the NUL is dropped, yet the position moves to
  // 8, where 0x2A lies.
  EXPECT_EQ(r.Text(8), u"Hi");
  EXPECT_EQ(r.Read<std::uint8_t>(), 0x2A);
  EXPECT_TRUE(r.Ok());
}

TEST(AsfFormat, SignatureIsTheHeaderObjectIdAsStored) {
  const auto id = GuidToBytes(asf::kHeaderObject);
  const std::vector<std::uint8_t> stored = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  ASSERT_TRUE(std::equal(id.begin(), id.end(), stored.begin()));
  std::vector<std::uint8_t> file = stored;
  file.resize(30, 0);
  EXPECT_TRUE(asf::HasSignature(file.data(), file.size()));
  EXPECT_TRUE(asf::HasSignature(stored.data(), 16));
  EXPECT_FALSE(asf::HasSignature(stored.data(), 15));
  EXPECT_FALSE(asf::HasSignature(nullptr, 0));
  // Byte 15 is the last of the id, so a match on the first 15 is not enough.
  file[15] ^= 1;
  EXPECT_FALSE(asf::HasSignature(file.data(), file.size()));
}

}  // namespace
}  // namespace kolvat
