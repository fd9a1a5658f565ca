// Faults while writing through the real writer: a disk that is full, a
// file-size limit met at each stage of writing, and a folder that
// disappears. The fault reaches the client as "File access error." (never as
// success), CloseFile can be called again, and the object then writes a good
// file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/wmf/asf/writer_header_patch.h"
#include "robustness/robustness_util.h"
#include "support/file_size_limit.h"
#include "support/run_command.h"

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
      // Called again: the file cannot be finished, which is said again; the
      // object is then Closed and free for the next file.
      ExpectResult(file->CloseFile(), kFileAccess, "File access error.");
      file->get_videoCurrentFrame(&frames);
      EXPECT_EQ(frames, 0);
    }
  }
  EXPECT_EQ(file->CloseFile(), S_OK);
  ExpectGoodFileWrites(file.Get(), TempDir("after-fault") + "/good.wmv");
}

TEST(WriteFaults, FullDisk) {
  ASSERT_TRUE(fs::exists("/dev/full"));
  RunFault("/dev/full", [] {});
}

// The file's size when the writer's header rewrite began, seen from the
// rewrite's last step.
std::uintmax_t finishedSize = 0;
std::string finishedPath;
HRESULT NoteFinishedSize(const std::string&) {
  struct stat st {};
  if (::stat(finishedPath.c_str(), &st) == 0) finishedSize = static_cast<std::uintmax_t>(st.st_size);
  return S_OK;
}

// Writes 60 frames with sound to `path` and closes: the close's result.
HRESULT WriteWholeFile(WMVFile* file, const std::string& path) {
  LONG width = 0, height = 0;
  SelectFirstProfile(file, &width, &height);
  if (HRESULT hr = file->CreateFile(Bstr(path).Get()); FAILED(hr)) return hr;
  if (HRESULT hr = WriteSome(file, width, height, 60); FAILED(hr)) return hr;
  return file->CloseFile();
}

// The limit met in the middle of the media, at the trailer's last byte, at
// the start and at the last byte of the header rewrite, and not at all.
// Every case ends in a whole file that ffprobe reads and that reads back
// whole, or in "File access error." with no file left behind but the one
// being written; a failed header rewrite succeeds when tried again with room.
TEST(WriteFaults, FileSizeLimitAtEachStage) {
  const std::string folder = TempDir("size-limit");
  const std::string reference = folder + "/reference.wmv";
  finishedPath = reference;
  asf::SetBeforeRenameHookForTesting(NoteFinishedSize);
  {
    ComPtr<WMVFile> file = NewWMVFile();
    ASSERT_EQ(WriteWholeFile(file.Get(), reference), S_OK);
  }
  asf::SetBeforeRenameHookForTesting(nullptr);
  const std::uintmax_t raw = finishedSize, whole = fs::file_size(reference);
  ASSERT_GT(raw, 10000u);
  ASSERT_GT(whole, raw);  // the rewrite adds the bit rates
  const std::vector<char> expected = ReadBytes(reference);

  struct Case {
    const char* name;
    std::uintmax_t limit;
  };
  const Case cases[] = {{"media", raw / 2},          {"trailer", raw - 1}, {"header rewrite start", raw},
                        {"header rewrite end", whole - 1}, {"room enough", whole}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = TempDir("size-limit-case") + "/out.wmv";
    ComPtr<WMVFile> file = NewWMVFile();
    FileSizeLimit limit(static_cast<rlim_t>(c.limit));
    HRESULT hr = WriteWholeFile(file.Get(), out);
    if (c.limit >= whole) {
      EXPECT_EQ(Describe(hr), Describe(S_OK));
    } else {
      ExpectResult(hr, kFileAccess, "File access error.");
      // The limit is a full disk that the client makes room on: only a
      // file still waiting for its header can be finished then.
      limit.Lift();
      hr = file->CloseFile();
      if (c.limit >= raw) {
        EXPECT_EQ(Describe(hr), Describe(S_OK));
      } else {
        ExpectResult(hr, kFileAccess, "File access error.");
      }
    }
    limit.Lift();
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(out).parent_path())) ++entries;
    EXPECT_LE(entries, 1u) << "a temporary file was left";
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(ReadBytes(out), expected) << "not the file written without a limit";
      EXPECT_EQ(RunCommand("ffprobe -v error -i '" + out + "' 2>&1"), "");
      robust::ReadOutcome r = robust::OpenAndReadAll(file.Get(), out, 100);
      EXPECT_EQ(Describe(r.open), Describe(S_OK));
      EXPECT_EQ(r.frames, 60);
    }
    EXPECT_EQ(file->CloseFile(), S_OK);
  }
}

// A collection saved over an older one on a disk that fills: the older
// file stays whole and nothing is left beside it.
TEST(WriteFaults, SaveProfilesOnAFullDisk) {
  const std::string folder = TempDir("full-collection");
  const std::string path = folder + "/profiles.prx";
  ComPtr<KolvatProfileManager> manager = NewProfileManager();
  for (int i = 0; i < 2; ++i) ASSERT_EQ(manager->AddProfile(), S_OK);
  ASSERT_EQ(manager->SaveProfiles(Bstr(path).Get()), S_OK);
  const std::vector<char> old = ReadBytes(path);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(manager->AddProfile(), S_OK);
  {
    FileSizeLimit limit(static_cast<rlim_t>(old.size()));
    EXPECT_EQ(manager->SaveProfiles(Bstr(path).Get()), S_FALSE);
  }
  EXPECT_EQ(ReadBytes(path), old);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1u);
  ASSERT_EQ(manager->LoadProfiles(Bstr(path).Get()), S_OK);
  LONG count = 0;
  manager->get_profileCount(&count);
  EXPECT_EQ(count, 2);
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
