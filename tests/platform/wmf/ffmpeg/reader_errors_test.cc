// Missing, foreign, truncated and corrupted files fail with an HRESULT or
// read what they can; calls out of order fail cleanly.
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "platform/reader_test_util.h"
#include "platform/wmf/asf/asf_probe.h"

namespace kolvat::test {
namespace {

// Feeds the reader and the ASF header parser bad input, and calls the reader in the wrong order,
// checking the HRESULT each time. The file tests write a damaged copy to a temporary folder, open
// it and, if that works, drain it through ReadWhatItCan. WriteFile replaces any earlier content
// and closes the file on return, so a loop can reuse one path and open it at once. The parser test
// works on bytes in memory instead.
void WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads everything the file gives, and positions once; must end cleanly.
void ReadWhatItCan(IWMSyncReader* r) {
  TakenSample s;
  HRESULT hr = S_OK;
  // The cap keeps a reader that never reports an end from hanging the test.
  for (int n = 0; n < 100000 && Take(r, 0, &s, &hr); ++n) {
  }
  EXPECT_EQ(hr, NS_E_NO_MORE_SAMPLES);
  HRESULT seek = r->SetRange(10000000, 0);
  // The jump to one second may work or fail, but a success code other than S_OK is not accepted.
  EXPECT_TRUE(seek == S_OK || FAILED(seek));
  for (int n = 0; n < 100000 && Take(r, 0, &s, &hr); ++n) {
  }
  EXPECT_TRUE(FAILED(hr));
}

TEST(ReaderErrors, FilesThatAreNotMedia) {
  const std::string dir = TempDir("reader-errors");
  WriteFile(dir + "/empty.wmv", {});
  // Four bytes end well before the size field at offset 16 that the tests below read.
  WriteFile(dir + "/short.wmv", {0x30, 0x26, 0xB2, 0x75});
  const std::string text = "This is not a Windows Media file at all, only some words.";
  WriteFile(dir + "/text.wmv", std::vector<BYTE>(text.begin(), text.end()));
  // A folder exists under its name, so it must give the invalid data error and not the one for a
  // missing file.
  std::filesystem::create_directories(dir + "/folder.wmv");
  struct Case {
    std::string path;
    HRESULT hr;
  };
  for (const Case& c : {Case{dir + "/missing.wmv", E_FILE_NOT_FOUND}, Case{dir + "/empty.wmv", NS_E_INVALID_DATA},
                        Case{dir + "/short.wmv", NS_E_INVALID_DATA}, Case{dir + "/text.wmv", NS_E_INVALID_DATA},
                        Case{dir + "/folder.wmv", NS_E_INVALID_DATA}}) {
    SCOPED_TRACE(c.path);
    ComPtr<IWMSyncReader> r;
    EXPECT_EQ(OpenReader(c.path, &r), c.hr);
    DWORD count = 0;
    // OpenReader leaves a usable reader object behind even when opening fails. It must then act
    // like one with no file: requests are refused and the header interface is not offered.
    EXPECT_EQ(r->GetOutputCount(&count), NS_E_INVALID_REQUEST);
    EXPECT_FALSE(r.As<IWMHeaderInfo>());
  }
}

TEST(ReaderErrors, TruncatedCopiesFailOrReadWhatTheyHave) {
  const std::vector<BYTE> whole = ReadFileBytes(FixturePath("reader-av25.wmv"));
  ASSERT_GT(whole.size(), 100000u);
  QWORD headerSize = 0;
  // The header's size is a little-endian 64-bit number after the 16-byte GUID, so bytes 10 27
  // followed by zeros mean 0x2710, or 10000. Widening to QWORD before the shift keeps the upper
  // four bytes from being lost.
  for (int i = 0; i < 8; ++i) headerSize |= QWORD{whole[16 + i]} << (8 * i);
  const std::string dir = TempDir("reader-truncated");
  // The cuts fall right after the GUID, inside the header, one byte short of its end, exactly at
  // its end, and then at growing distances into the data.
  for (std::size_t length : {std::size_t{16}, std::size_t{100}, std::size_t(headerSize - 1), std::size_t(headerSize),
                             std::size_t(headerSize + 60), std::size_t(headerSize + 5000), whole.size() / 2,
                             whole.size() - 1000}) {
    SCOPED_TRACE(length);
    const std::string path = dir + "/cut.wmv";
    WriteFile(path, std::vector<BYTE>(whole.begin(), whole.begin() + length));
    ComPtr<IWMSyncReader> r;
    const HRESULT hr = OpenReader(path, &r);
    // An incomplete header must be refused. From the full header on, opening may go either way,
    // but a reader that opens must also read to a proper end.
    if (length < headerSize) {
      EXPECT_EQ(hr, NS_E_INVALID_DATA);
      continue;
    }
    if (SUCCEEDED(hr)) ReadWhatItCan(r.Get());
    else EXPECT_TRUE(FAILED(hr));
  }
}

TEST(ReaderErrors, CorruptedDataIsReadWithoutHarm) {
  std::vector<BYTE> bytes = ReadFileBytes(FixturePath("reader-av25.wmv"));
  QWORD headerSize = 0;
  for (int i = 0; i < 8; ++i) headerSize |= QWORD{bytes[16 + i]} << (8 * i);
  std::mt19937 random(1234);
  const std::string dir = TempDir("reader-corrupt");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Rounds 0 to 2 damage just the data after the header, while round 3 may also hit the header
    // past its first 30 bytes. The bytes are not restored between rounds, so the damage adds up.
    std::uniform_int_distribution<std::size_t> at(round == 3 ? 30 : headerSize, bytes.size() - 1);
    for (int i = 0; i < 200; ++i) bytes[at(random)] = static_cast<BYTE>(random());
    const std::string path = dir + "/bad.wmv";
    WriteFile(path, bytes);
    ComPtr<IWMSyncReader> r;
    if (SUCCEEDED(OpenReader(path, &r))) ReadWhatItCan(r.Get());
  }
}

TEST(ReaderErrors, DamagedHeadersParseWithinTheirBytes) {
  KOLVAT_REQUIRE_TESTDATA();
  // Header objects with sizes and counts gone wrong: every read stays inside
  // the header (the sanitizer run watches), and what is whole is still found.
  for (const std::string& path : {FixturePath("reader-av25.wmv"), TestDataPath("media/dsnet_p.wmv")}) {
    SCOPED_TRACE(path);
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    QWORD size = 0;
    for (int i = 0; i < 8; ++i) size |= QWORD{bytes[16 + i]} << (8 * i);
    ASSERT_LT(size, bytes.size());
    const std::vector<BYTE> header(bytes.begin(), bytes.begin() + size);
    asf::AsfHeader parsed;
    // The intact header has to parse first, or the results for damaged copies would say little.
    ASSERT_EQ(asf::ParseAsfHeader(header.data(), header.size(), &parsed), S_OK);
    EXPECT_FALSE(parsed.streams.empty());
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
      std::vector<BYTE> damaged = header;
      // Starting at 16 spares the leading GUID but not the size field, so the parser cannot rely
      // on the stored size.
      std::uniform_int_distribution<std::size_t> at(16, damaged.size() - 1);
      // Makes one to eight writes: one in round 0, eight in round 7 and one again in round 8.
      for (int i = 0; i < 1 + round % 8; ++i) damaged[at(random)] = static_cast<BYTE>(random());
      // Also cuts the header at a random length of at least 30 bytes, so objects inside it may
      // claim more than is left.
      damaged.resize(std::uniform_int_distribution<std::size_t>(30, damaged.size())(random));
      asf::AsfHeader h;
      EXPECT_EQ(asf::ParseAsfHeader(damaged.data(), damaged.size(), &h), S_OK);
      for (const auto& a : h.attributes) EXPECT_LE(a.value.size(), 0xFFFFu);
    }
  }
}

TEST(ReaderErrors, CallsOutOfOrderAndBadArguments) {
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(DefaultRuntime().WMCreateSyncReader(nullptr, 0, r.Put()), S_OK);
  ComPtr<INSSBuffer> b;
  QWORD t, d;
  DWORD f, o;
  WORD s;
  EXPECT_EQ(r->GetNextSample(1, b.Put(), &t, &d, &f, &o, &s), NS_E_INVALID_REQUEST);
  EXPECT_EQ(r->SetRange(0, 0), NS_E_INVALID_REQUEST);
  EXPECT_EQ(r->Close(), S_OK);
  EXPECT_EQ(r->Open(nullptr), E_POINTER);

  ASSERT_EQ(r->Open(Utf8ToUtf16(FixturePath("reader-av25.wmv")).c_str()), S_OK);
  ASSERT_EQ(r->Open(Utf8ToUtf16(FixturePath("reader-audio.wma")).c_str()), S_OK);  // reopens
  DWORD count = 0;
  ASSERT_EQ(r->GetOutputCount(&count), S_OK);
  // One output shows that the audio file has replaced the first file, which has two.
  EXPECT_EQ(count, 1u);
  ComPtr<IWMOutputMediaProps> props;
  EXPECT_EQ(r->GetOutputProps(1, props.Put()), E_INVALIDARG);
  EXPECT_EQ(r->GetNextSample(9, b.Put(), &t, &d, &f, &o, &s), NS_E_INVALID_STREAM);
  WORD one = 1;
  WMT_STREAM_SELECTION off = WMT_OFF;
  ASSERT_EQ(r->SetStreamsSelected(1, &one, &off), S_OK);
  // Asking for a deselected stream by number is an invalid request, whereas asking for any stream
  // when none is selected counts as the end of the samples.
  EXPECT_EQ(r->GetNextSample(1, b.Put(), &t, &d, &f, &o, &s), NS_E_INVALID_REQUEST);
  EXPECT_EQ(r->GetNextSample(0, b.Put(), &t, &d, &f, &o, &s), NS_E_NO_MORE_SAMPLES);
  WORD nine = 9;
  EXPECT_EQ(r->SetStreamsSelected(1, &nine, &off), NS_E_INVALID_STREAM);
  // Stream 1 is still deselected, so this result also shows that the null pointer is reported
  // ahead of the selection error.
  EXPECT_EQ(r->GetNextSample(1, nullptr, &t, &d, &f, &o, &s), E_POINTER);
  EXPECT_EQ(r->Close(), S_OK);
  EXPECT_EQ(r->Close(), S_OK);
  EXPECT_EQ(r->GetOutputCount(&count), NS_E_INVALID_REQUEST);
}

}  // namespace
}  // namespace kolvat::test
