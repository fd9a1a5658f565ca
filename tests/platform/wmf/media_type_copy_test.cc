// Copying a media type out of a properties object in two calls: what a
// properties object says about its own size is not trusted.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/unknown.h"
#include "platform/wmf/media_type_builders.h"

namespace kolvat {
namespace {

// Answers the size it is told to and fills whatever record it is told to.
class LyingProps final : public ComImpl<IWMMediaProps> {
 public:
  // These four fields script the answers: claimedSize and sizeResult go to the size query,
  // claimedFormat and fillResult to the fill. The defaults describe a well-behaved record with no
  // format block.
  DWORD claimedSize = sizeof(WM_MEDIA_TYPE);
  ULONG claimedFormat = 0;
  HRESULT sizeResult = S_OK, fillResult = S_OK;

  HRESULT GetType(GUID* major) override { return *major = WMMEDIATYPE_Audio, S_OK; }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    // A null record is the size query. The size is written even when sizeResult is a failure, so a
    // caller has to look at the HRESULT and not just at the number.
    if (!type) return *size = claimedSize, sizeResult;
    if (FAILED(fillResult)) return fillResult;
    // The fill trusts *size to be the real room behind type and at least one record long.
    // CopyMediaType must therefore turn down a size such as kHead - 1 before this second call.
    std::memset(static_cast<void*>(type), 0xAB, *size);  // a format block of marker bytes
    WM_MEDIA_TYPE head{};
    head.majortype = WMMEDIATYPE_Audio;
    head.formattype = WMFORMAT_WaveFormatEx;
    head.cbFormat = claimedFormat;
    // The format starts right behind the record in the same block. With kHead + 18 bytes, a
    // cbFormat of 18 ends exactly at the end of the block and 19 reaches one byte past it.
    head.pbFormat = reinterpret_cast<BYTE*>(type) + sizeof(WM_MEDIA_TYPE);
    std::memcpy(type, &head, sizeof head);
    return S_OK;
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE*) override { return E_NOTIMPL; }
};

TEST(CopyMediaType, RefusesSizesAndFormatBlocksThatDoNotFit) {
  constexpr DWORD kHead = sizeof(WM_MEDIA_TYPE);
  // In each row, size and format are what the object claims, the next two are what its two calls
  // return, and expected is what CopyMediaType has to make of them.
  struct Case {
    const char* what;
    DWORD size;
    ULONG format;
    HRESULT sizeResult, fillResult, expected;
  } cases[] = {
      {"record alone", kHead, 0, S_OK, S_OK, S_OK},
      {"format block filling the rest", kHead + 18, 18, S_OK, S_OK, S_OK},
      {"format block shorter than the rest", kHead + 40, 18, S_OK, S_OK, S_OK},
      {"format block one byte past the end", kHead + 18, 19, S_OK, S_OK, NS_E_INVALID_DATA},
      {"format block of 4 GiB", kHead + 18, 0xFFFFFFFFu, S_OK, S_OK, NS_E_INVALID_DATA},
      {"size of nothing", 0, 0, S_OK, S_OK, NS_E_INVALID_DATA},
      {"size short of the record", kHead - 1, 0, S_OK, S_OK, NS_E_INVALID_DATA},
      {"size at the cap", kMaxMediaTypeSize, kMaxMediaTypeSize - kHead, S_OK, S_OK, S_OK},
      {"size over the cap", kMaxMediaTypeSize + 1, 0, S_OK, S_OK, NS_E_INVALID_DATA},
      {"size of 4 GiB", 0xFFFFFFFFu, 0, S_OK, S_OK, NS_E_INVALID_DATA},
      {"size query fails", kHead, 0, NS_E_NOT_CONFIGURED, S_OK, NS_E_NOT_CONFIGURED},
      {"fill fails", kHead, 0, S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<LyingProps> props = MakeCom<LyingProps>();
    props->claimedSize = c.size;
    props->claimedFormat = c.format;
    props->sizeResult = c.sizeResult;
    props->fillResult = c.fillResult;
    MediaTypeBuffer type;
    ASSERT_EQ(CopyMediaType(props.Get(), &type), c.expected);
    // A refused copy leaves the buffer empty, so there is no record for the checks below to read.
    if (FAILED(c.expected)) {
      EXPECT_TRUE(type.Empty());
      continue;
    }
    ASSERT_FALSE(type.Empty());
    EXPECT_EQ(type.Get()->majortype, WMMEDIATYPE_Audio);
    ASSERT_EQ(type.Get()->cbFormat, c.format);
    // Only the bytes cbFormat covers are kept: a claim of kHead + 40 with an 18-byte format comes
    // out as kHead + 18.
    ASSERT_EQ(type.Size(), kHead + c.format);
    for (ULONG i = 0; i < c.format; ++i) ASSERT_EQ(type.Get()->pbFormat[i], 0xAB) << i;
  }
}

TEST(CopyMediaType, RefusesMissingArguments) {
  ComPtr<LyingProps> props = MakeCom<LyingProps>();
  MediaTypeBuffer type;
  EXPECT_EQ(CopyMediaType(nullptr, &type), E_POINTER);
  EXPECT_EQ(CopyMediaType(props.Get(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace kolvat
