/*
 * Creates managers on a given runtime and checks what their calls leave behind. COM error
 * information belongs to the thread and outlives the call that set it, so a test calls
 * ClearErrorInfo first, then the method, then ExpectNoErrorInfo.
 */
#pragma once
// Helpers shared by the profile manager's tests.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/error_info.h"
#include "profiles/kolvat_profile_manager.h"
#include "support/scripted_profile_runtime.h"

namespace kolvat::test {

inline constexpr HRESULT kGenericError = HrFromBits(0x8004FFF6);

inline ComPtr<KolvatProfileManager> NewManager(Runtime& runtime) {
  KolvatProfileManager* raw = nullptr;
  HRESULT hr = KolvatProfileManager::Create(runtime, &raw);
  EXPECT_EQ(hr, S_OK);
  return ComPtr<KolvatProfileManager>::Adopt(raw);
}

// The class's one failure: 0x8004FFF6 "Unknown Error" from its ProgID, no interface.
inline void ExpectGenericError(HRESULT hr) {
  EXPECT_EQ(hr, kGenericError);
  ErrorDetails details;
  // Stops this helper only; the calling test goes on after a failure.
  ASSERT_TRUE(TakeErrorDetails(&details));
  EXPECT_EQ(details.description, u"Unknown Error");
  EXPECT_EQ(details.source, u"KolvatWMVFile.KolvatProfileManager.1");
  EXPECT_EQ(details.guid, GUID_NULL);
}

inline void ExpectNoErrorInfo() {
  ErrorDetails details;
  EXPECT_FALSE(TakeErrorDetails(&details));
}

inline void ClearErrorInfo() { SetErrorInfo(0, nullptr); }

inline std::u16string ShownName(KolvatProfileManager& m) {
  Bstr name;
  EXPECT_EQ(m.get_profileName(name.Put()), S_OK);
  return std::u16string(name.View());
}

// Takes the tail because format probes record streams before the build adds its own. At least
// count streams must have been recorded. The result is a copy, so later builds do not change it.
inline std::vector<AddedStream> StreamsOfLastBuild(const ProfileRuntimeScript& s, std::size_t count) {
  return std::vector<AddedStream>(s.addedStreams.end() - static_cast<std::ptrdiff_t>(count), s.addedStreams.end());
}

}  // namespace kolvat::test
