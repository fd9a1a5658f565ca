// Sample buffers: length rules, and the pool that recycles the reader's buffers.
#include "platform/wmf/model/sample_buffer.h"

#include "platform/memory/codec_memory.h"

#include <gtest/gtest.h>

namespace kolvat::ffmpeg {
namespace {

TEST(SampleBuffer, LengthStaysWithinMax) {
  ComPtr<INSSBuffer> b;
  ASSERT_EQ(CreateSampleBuffer(100, b.Put()), S_OK);
  DWORD max = 0, length = 0;
  BYTE* data = nullptr;
  ASSERT_EQ(b->GetMaxLength(&max), S_OK);
  EXPECT_EQ(max, 100u);
  ASSERT_EQ(b->GetBufferAndLength(&data, &length), S_OK);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(b->SetLength(40), S_OK);
  EXPECT_EQ(b->SetLength(101), E_INVALIDARG);
  ASSERT_EQ(b->GetLength(&length), S_OK);
  EXPECT_EQ(length, 40u);
  data[99] = 7;  // the whole max length is writable
  EXPECT_EQ(b->GetLength(nullptr), E_POINTER);
  ComPtr<INSSBuffer> again = b.As<INSSBuffer>();
  EXPECT_EQ(again.Get(), b.Get());
}

TEST(SampleBuffer, EmptyBufferIsValid) {
  ComPtr<INSSBuffer> b;
  ASSERT_EQ(CreateSampleBuffer(0, b.Put()), S_OK);
  DWORD length = 1;
  ASSERT_EQ(b->GetLength(&length), S_OK);
  EXPECT_EQ(length, 0u);
}

TEST(SampleBufferPool, ReleasedBuffersAreHandedOutAgain) {
  SampleBufferPool pool(2);
  BYTE* first = nullptr;
  ComPtr<INSSBuffer> a = pool.Acquire(1000, &first);
  ASSERT_TRUE(a);
  a.Reset();
  BYTE* second = nullptr;
  ComPtr<INSSBuffer> b = pool.Acquire(800, &second);
  ASSERT_TRUE(b);
  // The same memory; with guard pages its room ends at the guard whatever its length.
  if (CodecMemoryGuarded()) {
    EXPECT_EQ(first + 1000, second + 800);
  } else {
    EXPECT_EQ(first, second);
  }
  DWORD max = 0;
  ASSERT_EQ(b->GetMaxLength(&max), S_OK);
  EXPECT_EQ(max, 800u);
  // A held buffer is never handed out twice.
  ComPtr<INSSBuffer> c = pool.Acquire(800, &second);
  EXPECT_NE(first, second);
}

TEST(SampleBufferPool, BuffersOutliveThePool) {
  ComPtr<INSSBuffer> kept;
  {
    SampleBufferPool pool;
    BYTE* data = nullptr;
    kept = pool.Acquire(64, &data);
    ComPtr<INSSBuffer> recycled = pool.Acquire(64, &data);
  }
  BYTE* data = nullptr;
  DWORD length = 0;
  ASSERT_EQ(kept->GetBufferAndLength(&data, &length), S_OK);
  data[63] = 1;
  EXPECT_EQ(length, 64u);
}

}  // namespace
}  // namespace kolvat::ffmpeg
