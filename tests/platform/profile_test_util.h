#pragma once
// Small helpers shared by the profile and codec tests.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/wmf/ffmpeg/factories.h"
#include "platform/wmf/profile.h"

namespace kolvat::test {

inline ComPtr<IWMProfileManager> NewProfileManager() {
  ComPtr<IWMProfileManager> m;
  EXPECT_EQ(ffmpeg::CreateProfileManager(m.Put()), S_OK);
  return m;
}

// A profile file as Windows Media tools save it: UTF-16 little-endian, with
// or without a byte-order mark.
inline std::u16string ReadUtf16File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8));
  if (!text.empty() && text.front() == u'\uFEFF') text.erase(0, 1);
  return text;
}

// SaveProfile in its two calls.
inline std::u16string SaveText(IWMProfileManager* m, IWMProfile* p) {
  DWORD length = 0;
  if (FAILED(m->SaveProfile(p, nullptr, &length)) || length == 0) return {};
  std::u16string text(length, u'\0');
  if (FAILED(m->SaveProfile(p, text.data(), &length))) return {};
  text.resize(length - 1);
  return text;
}

inline std::u16string NameOf(IWMProfile* p) {
  DWORD length = 0;
  p->GetName(nullptr, &length);
  std::u16string text(length, u'\0');
  p->GetName(text.data(), &length);
  text.resize(length ? length - 1 : 0);
  return text;
}

}  // namespace kolvat::test
