// Samples that end right at an unreadable page: converting them must read
// nothing past their last byte, in every layout and size the writer takes.
#include <sys/mman.h>
#include <unistd.h>

#include "platform/writer_helpers.h"

namespace kolvat::test {
namespace {

// A sample whose bytes end where an inaccessible page begins.
class GuardedSample final : public ComImpl<INSSBuffer> {
 public:
  // Maps enough whole pages for the sample plus one more, makes the last page inaccessible and
  // places the sample directly before it. On a failed mapping both pointers stay null, which the
  // caller must check through Data().
  explicit GuardedSample(std::size_t size) : byteCount(size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds the size up to whole pages and adds the guard page. With 4096-byte pages, 3 bytes
    // give 4096 + 4096 = 8192.
    span = (size + page - 1) / page * page + page;
    base = static_cast<BYTE*>(::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // MAP_FAILED is not a null pointer, so it is turned into one for the destructor's test to
    // work.
    if (base == MAP_FAILED) {
      base = nullptr;
      return;
    }
    ::mprotect(base + span - page, page, PROT_NONE);
    // Aligns the end of the sample, not its start: 3 bytes in a span of 8192 begin at offset 4093,
    // and offset 4096 is the guard page. The start can therefore fall on an odd address.
    usable = base + span - page - size;
  }
  ~GuardedSample() override {
    if (base) ::munmap(base, span);
  }
  BYTE* Data() const { return usable; }
  HRESULT GetLength(DWORD* length) override { return *length = DWORD(byteCount), S_OK; }
  // The length is fixed, because a changed one would no longer end at the guard page.
  HRESULT SetLength(DWORD) override { return E_NOTIMPL; }
  HRESULT GetMaxLength(DWORD* length) override { return *length = DWORD(byteCount), S_OK; }
  HRESULT GetBuffer(BYTE** buffer) override { return *buffer = usable, S_OK; }
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    *buffer = usable;
    *length = DWORD(byteCount);
    return S_OK;
  }

 private:
  std::size_t byteCount, span = 0;
  BYTE* base = nullptr;
  BYTE* usable = nullptr;
};

// Describes an input frame: packed rows follow each other without padding, other rows are padded
// to a multiple of 4 bytes.
struct Layout {
  int width, height, bytesPerPixel;
  bool packed, topDown;
};

TEST(WriterGuard, ConversionReadsOnlyTheSample) {
  // At 3 bytes per pixel a width of 320 gives 960-byte rows, which need no padding, while 322,
  // 321, 641 and 97 give rows that are not multiples of 4. The 2x2 and 1x1 frames are smaller than
  // a block read of 16 bytes.
  const Layout layouts[] = {
      {320, 240, 3, true, false}, {320, 240, 3, true, true},  {322, 240, 3, true, false}, {321, 241, 3, true, true},
      {321, 241, 3, false, false}, {320, 240, 4, true, false}, {641, 479, 3, true, false}, {97, 61, 3, true, true},
      {2, 2, 3, true, false},     {1, 1, 3, true, false},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::to_string(l.width) + "x" + std::to_string(l.height) + " bpp " +
                 std::to_string(l.bytesPerPixel) + (l.packed ? " packed" : " padded") + (l.topDown ? " top-down" : ""));
    auto writer = NewWriter();
    ASSERT_EQ(writer->SetProfile(MakeFakeProfile({FakeVideoStream(WMMEDIASUBTYPE_WMV2, 320, 240, 25, 500000)}).Get()),
              S_OK);
    const GUID& subtype = l.bytesPerPixel == 4 ? WMMEDIASUBTYPE_RGB32 : WMMEDIASUBTYPE_RGB24;
    ASSERT_EQ(SetVideoInput(writer.Get(), 0, l.width, l.height, l.packed, subtype, 8 * l.bytesPerPixel, l.topDown),
              S_OK);
    const std::string path = kolvat::test::TempDir("writer-guard") + "/out.wmv";
    ASSERT_EQ(writer->SetOutputFilename(U16(path).c_str()), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);
    const std::size_t row = std::size_t(l.width) * l.bytesPerPixel;
    const std::size_t stride = l.packed ? row : (row + 3) & ~std::size_t{3};
    // For 321x241 padded, a row is 963 bytes and the stride 964, so the sample has 964 * 240 + 963
    // = 232323 bytes. A converter that reads the full stride of the last row touches the guard
    // page.
    const std::size_t size = stride * (l.height - 1) + row;  // no padding after the last row
    auto image = PatternImage(l.width, l.height, 0, stride, l.bytesPerPixel, l.topDown);
    for (int n = 0; n < 3; ++n) {
      auto sample = MakeCom<GuardedSample>(size);
      ASSERT_NE(sample->Data(), nullptr);
      std::memcpy(sample->Data(), image.data(), size);
      // The guarded buffer itself is handed to the writer, so reading past its end faults at once
      // rather than returning stray bytes.
      ASSERT_EQ(writer->WriteSample(0, QWORD(n) * 400000, 0, sample.Get()), S_OK);
    }
    ASSERT_EQ(writer->EndWriting(), S_OK);
    // Frames of each layout must also come through the scaling to the profile's 320x240, not
    // merely be read without a fault.
    EXPECT_EQ(Probe(path, "v:0")["nb_read_frames"], "3");
  }
}

}  // namespace
}  // namespace kolvat::test
