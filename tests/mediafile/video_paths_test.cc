// The two ways a frame reaches the array: the runtime writing its picture in
// 32 bits itself, and the 24-bit sample buffer converted by Blit. Every frame
// of every fixture and real file with video must come out byte for byte the
// same both ways, at the file's size and resized.
#include <gtest/gtest.h>

#include <filesystem>

#include "mediafile/video_array.h"
#include "mediafile/wmv_test_util.h"
#include "platform/wmf/picture_sample.h"
#include "support/paths.h"

namespace kolvat::test {
namespace {

// A sample that offers its bytes only, as a runtime without 32-bit pictures does.
class BufferOnlySample final : public ComImpl<INSSBuffer> {
 public:
  explicit BufferOnlySample(ComPtr<INSSBuffer> inner) : inner(std::move(inner)) {}
  HRESULT GetLength(DWORD* n) override { return inner->GetLength(n); }
  HRESULT SetLength(DWORD n) override { return inner->SetLength(n); }
  HRESULT GetMaxLength(DWORD* n) override { return inner->GetMaxLength(n); }
  HRESULT GetBuffer(BYTE** b) override { return inner->GetBuffer(b); }
  HRESULT GetBufferAndLength(BYTE** b, DWORD* n) override { return inner->GetBufferAndLength(b, n); }

 private:
  ComPtr<INSSBuffer> inner;
};

// The FFmpeg reader with its samples wrapped so.
class BufferOnlyReader final : public ComImpl<IWMSyncReader> {
 public:
  BufferOnlyReader() { DefaultRuntime().WMCreateSyncReader(nullptr, 0, inner.Put()); }
  HRESULT Open(const WCHAR* f) override { return inner->Open(f); }
  HRESULT Close() override { return inner->Close(); }
  HRESULT SetRange(QWORD s, LONGLONG d) override { return inner->SetRange(s, d); }
  HRESULT GetNextSample(WORD n, INSSBuffer** sample, QWORD* t, QWORD* d, DWORD* f, DWORD* o, WORD* s) override {
    ComPtr<INSSBuffer> buffer;
    const HRESULT hr = inner->GetNextSample(n, buffer.Put(), t, d, f, o, s);
    if (sample) *sample = buffer ? MakeCom<BufferOnlySample>(buffer).Detach() : nullptr;
    return hr;
  }
  HRESULT SetStreamsSelected(WORD c, const WORD* n, const WMT_STREAM_SELECTION* s) override {
    return inner->SetStreamsSelected(c, n, s);
  }
  HRESULT GetStreamSelected(WORD n, WMT_STREAM_SELECTION* s) override { return inner->GetStreamSelected(n, s); }
  HRESULT SetReadStreamSamples(WORD n, BOOL c) override { return inner->SetReadStreamSamples(n, c); }
  HRESULT GetReadStreamSamples(WORD n, BOOL* c) override { return inner->GetReadStreamSamples(n, c); }
  HRESULT GetOutputCount(DWORD* c) override { return inner->GetOutputCount(c); }
  HRESULT GetOutputProps(DWORD o, IWMOutputMediaProps** p) override { return inner->GetOutputProps(o, p); }
  HRESULT SetOutputProps(DWORD o, IWMOutputMediaProps* p) override { return inner->SetOutputProps(o, p); }
  HRESULT GetOutputFormatCount(DWORD o, DWORD* c) override { return inner->GetOutputFormatCount(o, c); }
  HRESULT GetOutputFormat(DWORD o, DWORD f, IWMOutputMediaProps** p) override {
    return inner->GetOutputFormat(o, f, p);
  }
  HRESULT GetOutputNumberForStream(WORD n, DWORD* o) override { return inner->GetOutputNumberForStream(n, o); }
  HRESULT GetStreamNumberForOutput(DWORD o, WORD* n) override { return inner->GetStreamNumberForOutput(o, n); }
  HRESULT GetMaxOutputSampleSize(DWORD o, DWORD* s) override { return inner->GetMaxOutputSampleSize(o, s); }
  HRESULT GetMaxStreamSampleSize(WORD n, DWORD* s) override { return inner->GetMaxStreamSampleSize(n, s); }

 protected:
  HRESULT QueryExtra(REFIID riid, void** ppv) override { return inner->QueryInterface(riid, ppv); }

 private:
  ComPtr<IWMSyncReader> inner;
};

struct Reading {
  ComPtr<WMVFile> object;
  ScriptedRuntime runtime;
  LONG width = 0, height = 0;

  // bufferOnly: the video reader's samples offer their 24-bit bytes only.
  Reading(const std::string& path, bool bufferOnly) {
    if (bufferOnly) {
      ComPtr<IWMSyncReader> audio;
      DefaultRuntime().WMCreateSyncReader(nullptr, 0, audio.Put());
      runtime.readers.push_back(audio);  // the audio reader is created first
      runtime.readers.push_back(ComPtr<IWMSyncReader>(MakeCom<BufferOnlyReader>().Get()));
    }
    object = MakeWMVFile(runtime);
    if (object->OpenFile(Bstr(path).Get()) != S_OK) {
      object = nullptr;
      return;
    }
    VARIANT_BOOL video = VARIANT_FALSE;
    object->get_hasVideo(&video);
    if (!video) object = nullptr;
    if (object) {
      width = GetLong(object.Get(), &WMVFile::get_videoWidth);
      height = GetLong(object.Get(), &WMVFile::get_videoHeight);
    }
  }
};

TEST(VideoPaths, ThirtyTwoBitPicturesGiveTheFramesTheTwentyFourBitPathGives) {
  std::vector<std::string> files;
  for (const char* f :
       {"reader-av25.wmv", "reader-wmv1-15.wmv", "reader-odd30.wmv", "reader-vga25.wmv", "reader-vfr.wmv",
        "rb-av-64x48.wmv", "mf-v-322x240-25.wmv", "mf-v-320x240-15.wmv", "pictures-18x10.wmv", "pictures-34x18.wmv",
        "pictures-1280x720.wmv",
        // widths around the converters' pixel groups
        "widths-wmv2-104x80.wmv", "widths-wmv2-120x80.wmv", "widths-wmv2-136x62.wmv", "widths-wmv2-200x46.wmv",
        "widths-wmv1-120x90.wmv", "widths-wmv1-98x74.wmv", "widths-wmv2-130x58.wmv"})
    files.push_back(FixturePath(f));
  // The real files too, when the shared test data is there.
  if (HaveTestData())
    for (const auto& e : std::filesystem::directory_iterator(TestDataPath("media")))
      if (e.path().extension() == ".wmv") files.push_back(e.path().string());

  int compared = 0;
  for (const std::string& path : files) {
    // At the file's size, doubled with the bilinear stretch, and at an odd
    // size with the nearest one.
    for (int shape = 0; shape < 3; ++shape) {
      SCOPED_TRACE(testing::Message() << path << " shape " << shape);
      Reading fast(path, false), plain(path, true);
      ASSERT_EQ(fast.object == nullptr, plain.object == nullptr);
      if (!fast.object) break;  // protected content, a header without data
      LONG w = fast.width, h = fast.height;
      if (shape > 0) {
        w = shape == 1 ? 2 * w : w * 3 / 4 + 1;
        h = shape == 1 ? 2 * h : h / 2 + 1;
        for (Reading* r : {&fast, &plain}) {
          r->object->put_ResizingMode(shape == 1 ? 1 : 0);
          ASSERT_EQ(r->object->SetVideoArrayFormat(w, h, 25.0), S_OK);
        }
      }
      // Frame by frame in step, each into its own array.
      SAFEARRAY* a = CreateVideoArray(w, h);
      SAFEARRAY* b = CreateVideoArray(w, h);
      int frames = 0;
      for (;; ++frames) {
        VARIANT_BOOL gotA = VARIANT_FALSE, gotB = VARIANT_FALSE;
        ASSERT_EQ(fast.object->ReadVideoFast(reinterpret_cast<BYTE*>(a), &gotA), S_OK);
        ASSERT_EQ(plain.object->ReadVideoFast(reinterpret_cast<BYTE*>(b), &gotB), S_OK);
        ASSERT_EQ(gotA, gotB) << "frame " << frames;
        if (!gotA) break;
        ASSERT_EQ(0, std::memcmp(a->pvData, b->pvData, 4u * w * h)) << "frame " << frames;
      }
      SafeArrayDestroy(a);
      SafeArrayDestroy(b);
      if (shape == 0 && frames > 0) ++compared;
      // Resized arrays on the smaller pictures only, which keeps the test short.
      if (fast.width * fast.height > 320 * 240) break;
    }
  }
  EXPECT_EQ(compared, HaveTestData() ? 23 : 18);  // the eighteen fixtures and the five real files with pictures
}

}  // namespace
}  // namespace kolvat::test
