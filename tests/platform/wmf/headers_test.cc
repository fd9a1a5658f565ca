// The platform contract compiles on its own and its records keep their sizes.
#include "platform/audio/audio_format_converter.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/lang/language.h"
#include "platform/runtime.h"
#include "platform/wmf/picture_sample.h"
#include "platform/wmf/reader_threads.h"
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace kolvat {
namespace {

TEST(PlatformHeaders, RecordLayouts) {
  EXPECT_EQ(sizeof(WAVEFORMATEX), 18u);
  EXPECT_EQ(sizeof(VIDEOINFOHEADER), 88u);
  EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
}

// Runtime objects go when their count does: `delete` through an interface
// does not compile.
template <class... Interfaces>
constexpr bool NoneDestructible() {
  return (!std::is_destructible_v<Interfaces> && ...);
}
static_assert(NoneDestructible<IWMSyncReader, IWMSyncReaderBeside, IWMHeaderInfo, IWMReaderFacts, IWMReaderThreads,
                               IWMWriter, IWMProfileManager, IWMProfile, IWMStreamConfig, IWMStreamConfig3,
                               IWMPropertyVault, IWMCodecInfo3, IWMMediaProps, IWMVideoMediaProps,
                               IWMInputMediaProps, IWMOutputMediaProps, INSSBuffer, IWMPictureSample,
                               IAudioFormatConverter>());

TEST(Language, KnownAndUnknownIdentifiers) {
  Bstr tag;
  ASSERT_EQ(GetRfc1766FromLcid(1033, tag.Put()), S_OK);
  EXPECT_EQ(tag.Utf8(), "en-us");
  EXPECT_EQ(GetRfc1766FromLcid(1, tag.Put()), E_INVALIDARG);
  EXPECT_TRUE(tag.IsNull());
}

}  // namespace
}  // namespace kolvat
#include "platform/com/dispatch.h"
