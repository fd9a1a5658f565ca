// Descriptors over memory the caller owns (how the Python module hands numpy
// buffers to members taking arrays).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/com/safearray.h"

namespace kolvat {
namespace {

// The bounds describe 4 x 5 x 3 = 60 one-byte elements, so byte 59 is the last, and a write
// through the locked pointer must show up in the vector itself.
TEST(SafeArrayOver, DescribesTheCallersMemory) {
  std::vector<BYTE> pixels(4 * 5 * 3, 7);
  const SAFEARRAYBOUND b[3] = {{4, 0}, {5, 0}, {3, 0}};
  SAFEARRAY sa;
  ASSERT_EQ(SafeArrayInitOver(&sa, VT_UI1, 3, b, pixels.data(), pixels.size()), S_OK);
  EXPECT_TRUE(SafeArrayIsValid(&sa));
  EXPECT_EQ(SafeArrayGetDim(&sa), 3u);
  EXPECT_EQ(SafeArrayDataBytes(&sa), pixels.size());
  LONG upper = 0;
  // Dimensions are numbered from 1, so 3 picks the bound of three elements: 0 + 3 - 1 = 2.
  EXPECT_EQ(SafeArrayGetUBound(&sa, 3, &upper), S_OK);
  EXPECT_EQ(upper, 2);

  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(&sa, &data), S_OK);
  EXPECT_EQ(data, pixels.data());
  static_cast<BYTE*>(data)[59] = 42;
  EXPECT_EQ(SafeArrayUnaccessData(&sa), S_OK);
  EXPECT_EQ(pixels[59], 42);

  // A copy owns its own block.
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(&sa, &copy), S_OK);
  EXPECT_NE(copy->pvData, pixels.data());
  EXPECT_EQ(static_cast<BYTE*>(copy->pvData)[59], 42);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

// The descriptor lives on the stack and the data in a vector: destroying or
// redimensioning it must free or move neither (the sanitizer build catches it).
TEST(SafeArrayOver, NeitherDestroyNorRedimTouchesTheMemory) {
  std::vector<std::int16_t> samples(8, 3);
  SAFEARRAY sa;
  const SAFEARRAYBOUND b{8, 0};
  ASSERT_EQ(SafeArrayInitOver(&sa, VT_I2, 1, &b, samples.data(), samples.size() * 2), S_OK);

  const SAFEARRAYBOUND bigger{16, 0};
  // Refused although nothing has called SafeArrayAccessData yet: a descriptor over the caller's
  // memory can't be resized, and the pointer and count must stay as they were.
  EXPECT_EQ(SafeArrayRedim(&sa, &bigger), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(sa.pvData, samples.data());
  EXPECT_EQ(sa.rgsabound[0].cElements, 8u);

  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(&sa, &data), S_OK);
  // A held lock blocks destruction here too. Once it is released, destroying succeeds and only
  // makes the descriptor invalid; the samples stay readable.
  EXPECT_EQ(SafeArrayDestroy(&sa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(&sa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(&sa), S_OK);
  EXPECT_FALSE(SafeArrayIsValid(&sa));
  EXPECT_EQ(samples[7], 3);
}

TEST(SafeArrayOver, RefusesWhatTheMemoryCannotHold) {
  std::array<BYTE, 16> block{};
  const SAFEARRAYBOUND four{4, 0}, seventeen{17, 0}, none{0, 0};
  // 2^31 x 2^31 is 2^62 elements. A product cut to 32 bits would be 0 and would seem to fit the
  // block.
  const SAFEARRAYBOUND huge[2] = {{0x80000000u, 0}, {0x80000000u, 0}};
  struct Case {
    const char* what;
    VARTYPE vt;
    unsigned dims;
    const SAFEARRAYBOUND* bounds;
    void* data;
    std::size_t bytes;
    HRESULT hr;
  };
  // Each row weighs the bytes the bounds need against the bytes given: four VT_I4 need exactly 16
  // and fit, four VT_R8 need 32 and do not. A null pointer passes only when there are no elements.
  const Case cases[] = {
      {"fits", VT_I4, 1, &four, block.data(), block.size(), S_OK},
      {"one element too many", VT_UI1, 1, &seventeen, block.data(), block.size(), E_INVALIDARG},
      {"elements wider than the block", VT_R8, 1, &four, block.data(), block.size(), E_INVALIDARG},
      {"no data for elements", VT_UI1, 1, &four, nullptr, 16, E_INVALIDARG},
      {"no data and no elements", VT_UI1, 1, &none, nullptr, 0, S_OK},
      {"overflowing bounds", VT_UI1, 2, huge, block.data(), block.size(), E_INVALIDARG},
      {"unsupported type", VT_BSTR, 1, &four, block.data(), block.size(), E_INVALIDARG},
      {"no dimensions", VT_UI1, 0, &four, block.data(), block.size(), E_INVALIDARG},
      {"no bounds", VT_UI1, 1, nullptr, block.data(), block.size(), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed so that SafeArrayIsValid has defined fields to read when the call is refused.
    SAFEARRAY sa{};
    EXPECT_EQ(SafeArrayInitOver(&sa, c.vt, c.dims, c.bounds, c.data, c.bytes), c.hr);
    EXPECT_EQ(SafeArrayIsValid(&sa), c.hr == S_OK);
  }
  EXPECT_EQ(SafeArrayInitOver(nullptr, VT_UI1, 1, &four, block.data(), block.size()), E_INVALIDARG);
}

}  // namespace
}  // namespace kolvat
