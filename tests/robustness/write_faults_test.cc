// Faults while writing through the real writer: a disk that is full and a
// folder that disappears. The fault reaches the client as "File access
// error." (never as success), CloseFile can be called again, and the object
// then writes a good file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "robustness/robustness_util.h"

namespace kolvat::test {
namespace {

namespace fs = std::filesystem;

// Selects the first system profile (video and audio) and its array format.
void SelectFirstProfile(WMVFile* file, LONG* width, LONG* height) {
  ASSERT_EQ(file->SetWMVProfileNum(1), S_OK);
  double rate = 0;
  file->get_videoWidth(width);
  file->get_videoHeight(height);
  file->get_videoFrameRate(&rate);
  ASSERT_EQ(file->SetVideoArrayFormat(*width, *height, rate), S_OK);
}

// Writes `frames` frames with sound; the first failure stops and is returned.
HRESULT WriteSome(WMVFile* file, LONG width, LONG height, int frames) {
  SafeArrayPtr picture(CreateVideoArray(width, height));
  SafeArrayPtr sound(SafeArrayCreateVector(VT_I2, 0, 4410));
  for (int i = 0; i < frames; ++i) {
    SAFEARRAY* p = picture.get();
    SAFEARRAY* s = sound.get();
    static_cast<BYTE*>(p->pvData)[i % 64] = static_cast<BYTE>(i * 37);
    if (HRESULT hr = file->WriteVideo(&p); FAILED(hr)) return hr;
    if (HRESULT hr = file->WriteAudio(&s); FAILED(hr)) return hr;
  }
  return S_OK;
}

// A good file written and read back on the same object.
void ExpectGoodFileWrites(WMVFile* file, const std::string& name) {
  SCOPED_TRACE("good file after the fault");
  LONG width = 0, height = 0;
  SelectFirstProfile(file, &width, &height);
  ASSERT_EQ(file->CreateFile(Bstr(name).Get()), S_OK);
  EXPECT_EQ(WriteSome(file, width, height, 10), S_OK);
  ASSERT_EQ(file->CloseFile(), S_OK);
  robust::ReadOutcome r = robust::OpenAndReadAll(file, name, 100);
  EXPECT_EQ(r.open, S_OK);
  EXPECT_GE(r.frames, 5);
}

// Runs the fault: `create` makes the file, `spoil` breaks the output, then
// the writes and the close. Some step must report the fault.
void RunFault(const std::string& name, const std::function<void()>& spoil) {
  SCOPED_TRACE(name);
  ComPtr<WMVFile> file = NewWMVFile();
  LONG width = 0, height = 0;
  SelectFirstProfile(file.Get(), &width, &height);
  HRESULT created = file->CreateFile(Bstr(name).Get());
  if (FAILED(created)) {
    ExpectResult(created, kFileAccess, "File access error.");
  } else {
    spoil();
    HRESULT wrote = WriteSome(file.Get(), width, height, 60);
    if (FAILED(wrote)) ExpectResult(wrote, kFileAccess, "File access error.");
    HRESULT closed = file->CloseFile();
    EXPECT_TRUE(FAILED(wrote) || FAILED(closed)) << "the fault was reported as success";
    if (FAILED(closed)) {
      ExpectResult(closed, kFileAccess, "File access error.");
      LONG frames = -1;
      file->get_videoCurrentFrame(&frames);  // still Writing, counters kept
      EXPECT_GT(frames, 0);
      // Called again: nothing is left to finish, and the object is Closed.
      EXPECT_EQ(file->CloseFile(), S_OK);
    }
  }
  EXPECT_EQ(file->CloseFile(), S_OK);
  ExpectGoodFileWrites(file.Get(), TempDir("after-fault") + "/good.wmv");
}

TEST(WriteFaults, FullDisk) {
  ASSERT_TRUE(fs::exists("/dev/full"));
  RunFault("/dev/full", [] {});
}

TEST(WriteFaults, FolderThatDisappears) {
  const std::string dir = TempDir("vanishing") + "/folder";
  fs::create_directory(dir);
  RunFault(dir + "/out.wmv", [&] { fs::remove_all(dir); });
  EXPECT_FALSE(fs::exists(dir));
}

TEST(WriteFaults, FolderThatIsNotThere) {
  ComPtr<WMVFile> file = NewWMVFile();
  LONG width = 0, height = 0;
  SelectFirstProfile(file.Get(), &width, &height);
  ExpectResult(file->CreateFile(Bstr(TempDir("no-folder") + "/missing/out.wmv").Get()), kFileAccess,
               "File access error.");
  ExpectResult(file->CreateFile(nullptr), kFileAccess, "File access error.");
  ExpectGoodFileWrites(file.Get(), TempDir("no-folder") + "/good.wmv");
}

}  // namespace
}  // namespace kolvat::test
