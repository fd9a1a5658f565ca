// Profiles and streams that are not the runtime's own are read through their
// public interfaces: saved as text, and copied into our profiles.
#include <gtest/gtest.h>

#include "platform/profile_test_util.h"
#include "platform/wmf/model/profile_objects.h"
#include "support/fake_profile.h"

namespace kolvat {
namespace {

// The first half sends the fake through SaveText, LoadProfileByData and ReadProfileData, so a
// value is found at the end only if it was read from the foreign object, written to the text and
// parsed back.
TEST(ProfileForeignObjectsTest, SavesAndCopiesAForeignProfile) {
  auto video = test::FakeVideoStream(WMMEDIASUBTYPE_WMV2, 320, 240, 25.0, 300000);
  // Numbers and positions agree because the fake is given audio first: audio is number 1 at index
  // 0, video number 2 at index 1.
  video.number = 2;
  video.connectionName = u"Video";
  video.maxKeyFrameSpacing = 60000000;
  video.quality = 90;
  auto audio = test::FakeAudioStream(44100, 2, 64088);
  audio.number = 1;
  audio.connectionName = u"Audio";
  ComPtr<IWMProfile> foreign = test::MakeFakeProfile({audio, video}, u"fake");

  auto manager = test::NewProfileManager();
  std::u16string text = test::SaveText(manager.Get(), foreign.Get());
  ASSERT_FALSE(text.empty());
  ComPtr<IWMProfile> ours;
  ASSERT_EQ(manager->LoadProfileByData(text.c_str(), ours.Put()), S_OK);
  ffmpeg::ProfileData d;
  ASSERT_EQ(ffmpeg::ReadProfileData(ours.Get(), &d), S_OK);
  EXPECT_EQ(d.name, u"fake");
  ASSERT_EQ(d.streams.size(), 2u);
  EXPECT_EQ(d.streams[0].connection, u"Audio");
  EXPECT_EQ(d.streams[0].bitrate, 64088u);
  // The media types are compared with the fakes' own, so the format blocks have to come through
  // the text as well as the plain fields.
  EXPECT_TRUE(ffmpeg::SameMediaType(d.streams[0].mediaType, audio.mediaType));
  EXPECT_EQ(d.streams[1].number, 2);
  EXPECT_EQ(d.streams[1].maxKeyFrameSpacing, 60000000);
  EXPECT_EQ(d.streams[1].quality, 90u);
  EXPECT_TRUE(ffmpeg::SameMediaType(d.streams[1].mediaType, video.mediaType));

  // A foreign stream added to one of our profiles is copied in.
  ComPtr<IWMProfile> empty;
  ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, empty.Put()), S_OK);
  ComPtr<IWMStreamConfig> foreignStream;
  // GetStream takes a zero-based index, not a stream number, so 1 is the video stream.
  ASSERT_EQ(foreign->GetStream(1, foreignStream.Put()), S_OK);
  ASSERT_EQ(empty->AddStream(foreignStream.Get()), S_OK);
  ComPtr<IWMStreamConfig> copy;
  ASSERT_EQ(empty->GetStream(0, copy.Put()), S_OK);
  // Taking the foreign object itself into the profile would fail here. The copy must also still
  // answer for the video interface, so its stream type has to be carried over along with its
  // values.
  EXPECT_NE(copy.Get(), foreignStream.Get());
  EXPECT_TRUE(copy.As<IWMVideoMediaProps>());
  DWORD bitrate = 0;
  copy->GetBitrate(&bitrate);
  EXPECT_EQ(bitrate, 300000u);
}

}  // namespace
}  // namespace kolvat
