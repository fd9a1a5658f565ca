#pragma once
// Helpers of the robustness tests: objects over the real runtime, the
// error a member left, and the good input that must still work afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "mediafile/wmv_file.h"
#include "platform/com/error_info.h"
#include "profiles/kolvat_profile_manager.h"
#include "robustness/drivers.h"
#include "support/paths.h"

namespace kolvat::test {

inline constexpr HRESULT kUnexpected = HrFromBits(0x80040300);
inline constexpr HRESULT kMemory = HrFromBits(0x80040302);
inline constexpr HRESULT kFileAccess = HrFromBits(0x80040303);
inline constexpr HRESULT kFileFormat = HrFromBits(0x80040304);
inline constexpr HRESULT kInvalidOperation = HrFromBits(0x80040307);
inline constexpr HRESULT kInvalidArgument = HrFromBits(0x80040308);

inline ComPtr<WMVFile> NewWMVFile() {
  WMVFile* raw = nullptr;
  EXPECT_EQ(WMVFile::Create(&raw), S_OK);
  return ComPtr<WMVFile>::Adopt(raw);
}

inline ComPtr<KolvatProfileManager> NewProfileManager() {
  KolvatProfileManager* raw = nullptr;
  EXPECT_EQ(KolvatProfileManager::Create(&raw), S_OK);
  return ComPtr<KolvatProfileManager>::Adopt(raw);
}

// The description of the thread's error information ("" when there is none).
inline std::string ErrorText() {
  ErrorDetails d;
  if (!TakeErrorDetails(&d)) return "";
  return Utf16ToUtf8(d.description);
}

inline std::string Describe(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// A failure with this code and text, or success with no text at all.
inline void ExpectResult(HRESULT got, HRESULT want, const std::string& text) {
  EXPECT_EQ(Describe(got), Describe(want));
  if (FAILED(want)) {
    EXPECT_EQ(ErrorText(), text);
  }
}

inline std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}
inline void WriteBytes(const std::string& path, const std::string& s) { WriteBytes(path, s.data(), s.size()); }

inline std::string GoodMedia() { return FixturePath("rb-av-64x48.wmv"); }

// The object still opens and reads a good file, and closes it.
inline void ExpectGoodFileReads(WMVFile* file) {
  SCOPED_TRACE("good file after the bad one");
  robust::ReadOutcome r = robust::OpenAndReadAll(file, GoodMedia(), 100);
  EXPECT_EQ(Describe(r.open), Describe(S_OK));
  EXPECT_GE(r.frames, 9);
  EXPECT_GT(r.audioBlocks, 0);
}

}  // namespace kolvat::test
