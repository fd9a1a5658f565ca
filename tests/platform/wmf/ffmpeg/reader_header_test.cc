// Header attributes, the stream list, output properties, compressed
// samples and sample buffers of the reader.
#include <gtest/gtest.h>

#include "platform/reader_test_util.h"

namespace kolvat::test {
namespace {

// Checks what the reader tells about a file besides its decoded content, and how it hands out raw
// packets and buffers. Attributes arrive as a type and raw bytes, which GetAttribute collects and
// Number and Text turn into values. Most buffers are sized by a first call with a null pointer,
// and several tests repeat the call with too little room to see it refused. Changes to an output
// take effect in the reader through SetOutputProps, not by editing the properties alone.
struct Attribute {
  WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
  std::vector<BYTE> value;
};

// Returns false for a missing name and then leaves the old bytes in the value, so the result must
// be checked before an Attribute is reused. Stream 0 stands for the file as a whole.
bool GetAttribute(IWMSyncReader* r, const char16_t* name, Attribute* out) {
  ComPtr<IWMHeaderInfo> info = ComPtr<IWMSyncReader>(r).As<IWMHeaderInfo>();
  WORD stream = 0, length = 0;
  if (FAILED(info->GetAttributeByName(&stream, name, &out->type, nullptr, &length))) return false;
  out->value.resize(length);
  return SUCCEEDED(info->GetAttributeByName(&stream, name, &out->type, out->value.data(), &length));
}

// Reads up to eight bytes, lowest first, so one function serves both 4-byte BOOL and 8-byte QWORD
// values: 01 00 00 00 gives 1. An empty value gives 0.
QWORD Number(const Attribute& a) {
  QWORD v = 0;
  for (std::size_t i = 0; i < a.value.size() && i < 8; ++i) v |= QWORD{a.value[i]} << (8 * i);
  return v;
}

// Joins byte pairs, low byte first, so 52 00 becomes "R". An odd last byte is ignored and trailing
// NULs are dropped.
std::u16string Text(const Attribute& a) {
  std::u16string s;
  for (std::size_t i = 0; i + 1 < a.value.size(); i += 2) s.push_back(static_cast<char16_t>(a.value[i] | a.value[i + 1] << 8));
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

TEST(ReaderHeader, AttributesCarryTheirTypes) {
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(FixturePath("reader-av25.wmv"), &r), S_OK);
  Attribute a;
  ASSERT_TRUE(GetAttribute(r.Get(), u"Duration", &a));
  EXPECT_EQ(a.type, WMT_TYPE_QWORD);
  EXPECT_EQ(a.value.size(), 8u);
  // Times are in 100-ns units, so this is three seconds, give or take a tenth.
  EXPECT_NEAR(static_cast<double>(Number(a)), 30000000.0, 1000000.0);
  for (const char16_t* name : {u"HasAudio", u"HasVideo"}) {
    ASSERT_TRUE(GetAttribute(r.Get(), name, &a));
    EXPECT_EQ(a.type, WMT_TYPE_BOOL);
    EXPECT_EQ(a.value.size(), 4u);
    EXPECT_EQ(Number(a), 1u);
  }
  ASSERT_TRUE(GetAttribute(r.Get(), u"Title", &a));
  EXPECT_EQ(a.type, WMT_TYPE_STRING);
  EXPECT_EQ(Text(a), u"Reader test");
  EXPECT_EQ(a.value.size(), (std::u16string(u"Reader test").size() + 1) * 2);  // counts the NUL
  ASSERT_TRUE(GetAttribute(r.Get(), u"Author", &a));
  EXPECT_EQ(Text(a), u"Kolvat");
  ASSERT_TRUE(GetAttribute(r.Get(), u"WM/VideoFrameRate", &a));
  EXPECT_EQ(Number(a), 25u);
  EXPECT_FALSE(GetAttribute(r.Get(), u"duration", &a));  // names match exactly

  ComPtr<IWMHeaderInfo> info = r.As<IWMHeaderInfo>();
  WORD count = 0, stream = 0;
  ASSERT_EQ(info->GetAttributeCount(0, &count), S_OK);
  // Six is the number of attributes looked up by name above.
  ASSERT_GE(count, 6);
  bool sawDuration = false;
  for (WORD i = 0; i < count; ++i) {
    WORD nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type;
    ASSERT_EQ(info->GetAttributeByIndex(i, &stream, nullptr, &nameLength, &type, nullptr, &valueLength), S_OK);
    std::u16string name(nameLength, u'\0');
    std::vector<BYTE> value(valueLength);
    if (nameLength > 1) {
      // One character too few must be refused even though the value buffer is large enough. The
      // copy keeps nameLength intact for the full read that follows.
      WORD shortName = nameLength - 1;
      EXPECT_EQ(info->GetAttributeByIndex(i, &stream, name.data(), &shortName, &type, value.data(), &valueLength),
                ASF_E_BUFFERTOOSMALL);
    }
    ASSERT_EQ(info->GetAttributeByIndex(i, &stream, name.data(), &nameLength, &type, value.data(), &valueLength), S_OK);
    EXPECT_EQ(name.back(), u'\0');
    // The fetched name includes its NUL, so the comparison string is built with 9 characters: the
    // 8 of "Duration" and the terminator.
    sawDuration = sawDuration || name == std::u16string(u"Duration", 9);
  }
  EXPECT_TRUE(sawDuration);
  WORD nl = 0, vl = 0;
  WMT_ATTR_DATATYPE type;
  // Indexes run from 0 to count - 1, so count itself is out of range.
  EXPECT_EQ(info->GetAttributeByIndex(count, &stream, nullptr, &nl, &type, nullptr, &vl), E_INVALIDARG);
  BYTE small[2];
  vl = 2;
  EXPECT_EQ(info->GetAttributeByName(&stream, u"Duration", &type, small, &vl), ASF_E_BUFFERTOOSMALL);
  EXPECT_EQ(info->GetAttributeByName(&stream, u"NoSuchThing", &type, nullptr, &vl), ASF_E_NOTFOUND);

  ComPtr<IWMSyncReader> audio;
  ASSERT_EQ(OpenReader(FixturePath("reader-audio.wma"), &audio), S_OK);
  ASSERT_TRUE(GetAttribute(audio.Get(), u"HasVideo", &a));
  // A file without pictures still carries HasVideo, set to 0, while the frame rate attribute is
  // absent altogether.
  EXPECT_EQ(Number(a), 0u);
  EXPECT_FALSE(GetAttribute(audio.Get(), u"WM/VideoFrameRate", &a));
}

TEST(ReaderHeader, StreamListAndOutputs) {
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(FixturePath("reader-av25.wmv"), &r), S_OK);
  ComPtr<IWMProfile> profile = r.As<IWMProfile>();
  ASSERT_TRUE(profile);
  DWORD count = 0;
  ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
  ASSERT_EQ(count, 2u);
  const GUID types[] = {WMMEDIATYPE_Video, WMMEDIATYPE_Audio};
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMStreamConfig> c;
    ASSERT_EQ(profile->GetStream(i, c.Put()), S_OK);
    WORD number = 0;
    GUID type;
    DWORD bitrate = 0;
    c->GetStreamNumber(&number);
    c->GetStreamType(&type);
    c->GetBitrate(&bitrate);
    // GetStream takes an index from 0, but the streams themselves are numbered from 1.
    EXPECT_EQ(number, i + 1);
    EXPECT_EQ(type, types[i]);
    if (i == 1) {
      EXPECT_EQ(bitrate, 96000u);
    }
    EXPECT_EQ(c->SetBitrate(1), NS_E_INVALID_REQUEST);  // read-only
  }
  EXPECT_EQ(profile->AddStream(nullptr), NS_E_INVALID_REQUEST);

  // Starts at 9, which is no output of this file, so the call has to write the 1 expected below.
  DWORD output = 9;
  ASSERT_EQ(r->GetOutputNumberForStream(2, &output), S_OK);
  EXPECT_EQ(output, 1u);
  WORD stream = 0;
  ASSERT_EQ(r->GetStreamNumberForOutput(0, &stream), S_OK);
  EXPECT_EQ(stream, 1);
  ComPtr<IWMOutputMediaProps> props;
  ASSERT_EQ(r->GetOutputProps(0, props.Put()), S_OK);
  GUID major;
  ASSERT_EQ(props->GetType(&major), S_OK);
  EXPECT_EQ(major, WMMEDIATYPE_Video);
  DWORD size = 0;
  ASSERT_EQ(props->GetMediaType(nullptr, &size), S_OK);
  EXPECT_EQ(size, sizeof(WM_MEDIA_TYPE) + sizeof(VIDEOINFOHEADER));
  // Units of max_align_t give the block suitable alignment for a WM_MEDIA_TYPE. The extra unit
  // covers the remainder of the division, so the block holds at least size bytes.
  std::vector<std::max_align_t> block(size / sizeof(std::max_align_t) + 1);
  auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
  DWORD shortSize = size - 1;
  EXPECT_EQ(props->GetMediaType(mt, &shortSize), ASF_E_BUFFERTOOSMALL);
  ASSERT_EQ(props->GetMediaType(mt, &size), S_OK);
  EXPECT_EQ(mt->subtype, WMMEDIASUBTYPE_RGB24);
  EXPECT_EQ(mt->formattype, WMFORMAT_VideoInfo);
  // The format lies right behind the structure in the same block. The pointer is good only while
  // that block lives, and a plain byte copy would still point into the old one.
  EXPECT_EQ(mt->pbFormat, reinterpret_cast<BYTE*>(mt) + sizeof(WM_MEDIA_TYPE));

  // Pictures whose packets give no duration last until the next one starts
  // (25 per second here), whatever frame duration the output holds.
  reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame = 500000;
  ASSERT_EQ(props->SetMediaType(mt), S_OK);
  ASSERT_EQ(r->SetOutputProps(0, props.Get()), S_OK);
  EXPECT_EQ(OutputType(r.Get(), 0).FormatAs<VIDEOINFOHEADER>()->AvgTimePerFrame, 500000);
  SelectOnly(r.Get(), 1);
  TakenSample s;
  ASSERT_TRUE(Take(r.Get(), 1, &s));
  EXPECT_EQ(s.duration, 400000u);
  mt->subtype = WMMEDIASUBTYPE_RGB32;
  props->SetMediaType(mt);
  // The reader hands out 24-bit pictures here, and a subtype that differs from its output is
  // turned down when the properties reach it.
  EXPECT_EQ(r->SetOutputProps(0, props.Get()), NS_E_INVALID_OUTPUT_FORMAT);
}

TEST(ReaderHeader, CompressedSamplesAreThePacketsAsStored) {
  const std::string path = FixturePath("reader-av25.wmv");
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(path, &r), S_OK);
  SelectOnly(r.Get(), 1);
  // From here on GetNextSample gives stored packets for stream 1 instead of pictures, until the
  // setting is switched back.
  ASSERT_EQ(r->SetReadStreamSamples(1, TRUE), S_OK);
  BOOL compressed = FALSE;
  ASSERT_EQ(r->GetReadStreamSamples(1, &compressed), S_OK);
  EXPECT_TRUE(compressed);
  // The packet sizes ffprobe lists.
  const std::string dir = TempDir("reader-packets");
  const std::string list = dir + "/sizes.txt";
  // Prints one bare number per line, which the loop below reads. The file names are quoted for the
  // shell, and a result of 0 means that ffprobe ran and succeeded.
  ASSERT_EQ(std::system(("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" + path +
                         "' > '" + list + "'").c_str()),
            0);
  std::vector<std::size_t> sizes;
  {
    std::ifstream f(list);
    for (std::size_t n; f >> n;) sizes.push_back(n);
  }
  std::vector<TakenSample> packets;
  TakenSample s;
  for (int i = 0; i < 10 && Take(r.Get(), 1, &s); ++i) packets.push_back(s);
  ASSERT_EQ(packets.size(), 10u);
  DWORD maxPacket = 0, maxPicture = 0;
  ASSERT_EQ(r->GetMaxStreamSampleSize(1, &maxPacket), S_OK);
  ASSERT_EQ(r->GetMaxOutputSampleSize(0, &maxPicture), S_OK);
  // A row of 320 pixels takes 960 bytes, already a multiple of four, so the picture size has no
  // padding in it.
  EXPECT_EQ(maxPicture, 320u * 3 * 240);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].bytes.size(), sizes[i]) << i;
    EXPECT_LE(packets[i].bytes.size(), maxPacket) << i;
  }
  EXPECT_TRUE(packets[0].flags & WM_SF_CLEANPOINT);
  EXPECT_EQ(packets[0].time, 0u);
  EXPECT_EQ(packets[1].time, 400000u);  // what a caller measures the frame duration from

  // Back to decoded samples in the middle: the next picture is the one after
  // the last packet, decoded in full from its key frame.
  ASSERT_EQ(r->SetReadStreamSamples(1, FALSE), S_OK);
  ComPtr<IWMSyncReader> plain;
  ASSERT_EQ(OpenReader(path, &plain), S_OK);
  SelectOnly(plain.Get(), 1);
  const std::vector<TakenSample> frames = TakeAll(plain.Get(), 1, 12);
  ASSERT_TRUE(Take(r.Get(), 1, &s));
  // Packets 0 to 9 were taken in compressed form, so the next picture is number 10. The second
  // reader, which decoded from the start, supplies the picture to compare with.
  EXPECT_EQ(s.time, frames[10].time);
  EXPECT_TRUE(s.bytes == frames[10].bytes);
}

TEST(ReaderHeader, SampleBuffersAreRecycled) {
  ComPtr<IWMSyncReader> r;
  ASSERT_EQ(OpenReader(FixturePath("reader-av25.wmv"), &r), S_OK);
  SelectOnly(r.Get(), 1);
  std::vector<BYTE*> seen;
  for (int i = 0; i < 20; ++i) {
    // Declared inside the loop so that each buffer is released before the next sample is
    // requested. Holding on to them would leave the reader nothing to reuse.
    ComPtr<INSSBuffer> b;
    QWORD t, d;
    DWORD f, o;
    WORD s;
    ASSERT_EQ(r->GetNextSample(1, b.Put(), &t, &d, &f, &o, &s), S_OK);
    BYTE* p = nullptr;
    b->GetBuffer(&p);
    if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
  }
  // Released buffers come back: a handful of distinct buffers serve 20 pictures.
  EXPECT_LE(seen.size(), 3u);
  // A buffer held past Close stays readable.
  ComPtr<INSSBuffer> kept;
  QWORD t, d;
  DWORD f, o;
  WORD s;
  ASSERT_EQ(r->GetNextSample(1, kept.Put(), &t, &d, &f, &o, &s), S_OK);
  // The order matters: the buffer is taken first, then the reader is closed and released, and only
  // then is the buffer read. It has to stay alive through its own reference.
  ASSERT_EQ(r->Close(), S_OK);
  r.Reset();
  BYTE* p = nullptr;
  DWORD length = 0;
  ASSERT_EQ(kept->GetBufferAndLength(&p, &length), S_OK);
  EXPECT_EQ(length, 230400u);
  // True for any value. The point is to touch the last byte of the 230400 (320 * 240 * 3) after
  // the reader is gone.
  EXPECT_EQ(p[length - 1], p[length - 1]);
}

}  // namespace
}  // namespace kolvat::test
