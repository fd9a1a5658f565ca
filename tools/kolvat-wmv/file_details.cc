#include "file_details.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/com/bstr.h"
#include "platform/runtime.h"

namespace kolvat::cli {
namespace {

// A bounded little-endian view of header bytes: reads past the end give 0.
struct Bytes {
  const unsigned char* data;
  std::size_t size;
  std::uint64_t Get(std::size_t at, int width) const {
    if (at > size || size - at < static_cast<std::size_t>(width)) return 0;
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | data[at + static_cast<std::size_t>(i)];
    return v;
  }
  bool GuidAt(std::size_t at, const unsigned char (&guid)[16]) const {
    return at <= size && size - at >= 16 && std::memcmp(data + at, guid, 16) == 0;
  }
};

// GUIDs as they lie in the file.
constexpr unsigned char kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr unsigned char kStreamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr unsigned char kAudioMedia[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                           0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr unsigned char kVideoMedia[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                           0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr unsigned char kHeaderExtension[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                                0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr unsigned char kExtendedStreamProperties[16] = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                                         0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};

std::string VideoCodecName(const std::string& fourcc) {
  if (fourcc == "WMV1") return "Windows Media Video 7";
  if (fourcc == "WMV2") return "Windows Media Video 8";
  if (fourcc == "WMV3") return "Windows Media Video 9";
  if (fourcc == "WVC1" || fourcc == "WMVA") return "Windows Media Video 9 Advanced (VC-1)";
  if (fourcc == "MSS1" || fourcc == "MSS2") return "Windows Media Screen";
  return "unknown video codec";
}

std::string AudioCodecName(std::uint16_t tag) {
  switch (tag) {
    case 0x0001: return "PCM";
    case 0x000A: return "Windows Media Audio Voice";
    case 0x0160: return "Windows Media Audio 1";
    case 0x0161: return "Windows Media Audio 2";
    case 0x0162: return "Windows Media Audio Pro";
    case 0x0163: return "Windows Media Audio Lossless";
    case 0x0055: return "MP3";
    default: return "unknown audio codec";
  }
}

// One Stream Properties Object's body (after its 24-byte object header).
void ReadStreamProperties(const Bytes& b, std::size_t at, std::size_t end, FileDetails* out) {
  if (end < at + 54) return;
  const bool audio = b.GuidAt(at, kAudioMedia), video = b.GuidAt(at, kVideoMedia);
  if (!audio && !video) return;
  const std::size_t typeLength = static_cast<std::size_t>(b.Get(at + 40, 4));
  const int number = static_cast<int>(b.Get(at + 48, 2) & 0x7F);
  const std::size_t data = at + 54;
  if (data + typeLength > end) return;
  if (std::any_of(out->streams.begin(), out->streams.end(), [&](const StreamCodec& s) { return s.number == number; }))
    return;
  StreamCodec s;
  s.number = number;
  s.video = video;
  if (audio && typeLength >= 2) {
    s.formatTag = static_cast<std::uint16_t>(b.Get(data, 2));
    s.codec = AudioCodecName(s.formatTag);
  } else if (video && typeLength >= 11 + 20) {
    // width, height, a flag byte, the format data size, then BITMAPINFOHEADER.
    const std::size_t compression = data + 11 + 16;
    for (int i = 0; i < 4; ++i) {
      const char c = static_cast<char>(b.Get(compression + static_cast<std::size_t>(i), 1));
      s.fourcc += c >= 32 && c < 127 ? c : '?';
    }
    s.codec = VideoCodecName(s.fourcc);
  } else {
    return;
  }
  out->streams.push_back(std::move(s));
}

// The objects between `at` and `end`, descending into the header extension.
void WalkObjects(const Bytes& b, std::size_t at, std::size_t end, FileDetails* out, int depth) {
  while (at + 24 <= end) {
    const std::uint64_t size = b.Get(at + 16, 8);
    if (size < 24 || size > end - at) return;
    const std::size_t objectEnd = at + static_cast<std::size_t>(size);
    if (b.GuidAt(at, kStreamProperties)) {
      ReadStreamProperties(b, at + 24, objectEnd, out);
    } else if (depth < 2 && b.GuidAt(at, kHeaderExtension) && size >= 46) {
      WalkObjects(b, at + 46, objectEnd, out, depth + 1);
    } else if (depth < 3 && b.GuidAt(at, kExtendedStreamProperties) && size >= 88) {
      // Its fixed part, the stream names and payload extensions, then
      // perhaps an embedded Stream Properties Object.
      std::size_t p = at + 24 + 64;
      const std::size_t names = static_cast<std::size_t>(b.Get(at + 24 + 60, 2));
      const std::size_t extensions = static_cast<std::size_t>(b.Get(at + 24 + 62, 2));
      for (std::size_t i = 0; i < names && p + 4 <= objectEnd; ++i) p += 4 + static_cast<std::size_t>(b.Get(p + 2, 2));
      for (std::size_t i = 0; i < extensions && p + 22 <= objectEnd; ++i)
        p += 22 + static_cast<std::size_t>(b.Get(p + 18, 4));
      if (p + 24 <= objectEnd && b.GuidAt(p, kStreamProperties)) {
        const std::uint64_t inner = b.Get(p + 16, 8);
        if (inner >= 24 && inner <= objectEnd - p) ReadStreamProperties(b, p + 24, p + static_cast<std::size_t>(inner), out);
      }
    }
    at = objectEnd;
  }
}

void ReadCodecs(const std::string& path, FileDetails* out) {
  std::ifstream in(path, std::ios::binary);
  unsigned char start[30] = {};
  if (!in.read(reinterpret_cast<char*>(start), sizeof start)) return;
  const Bytes head{start, sizeof start};
  if (!head.GuidAt(0, kHeaderObject)) return;
  // Headers are small; a size beyond this is damage, not a header.
  const std::uint64_t size = std::min<std::uint64_t>(head.Get(16, 8), 16u << 20);
  if (size < 30) return;
  std::vector<unsigned char> header(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  header.resize(static_cast<std::size_t>(in.gcount()));
  WalkObjects(Bytes{header.data(), header.size()}, 30, header.size(), out, 0);
  std::sort(out->streams.begin(), out->streams.end(),
            [](const StreamCodec& a, const StreamCodec& b) { return a.number < b.number; });
}

bool Wanted(const std::u16string& name) {
  return name == u"Title" || name == u"Author" || name == u"Copyright" || name == u"Description" ||
         name == u"Rating" || name.rfind(u"WM/", 0) == 0;
}

std::string ValueText(WMT_ATTR_DATATYPE type, const std::vector<BYTE>& value) {
  const Bytes b{value.data(), value.size()};
  char text[48];
  switch (type) {
    case WMT_TYPE_STRING: {
      std::u16string s;
      for (std::size_t i = 0; i + 1 < value.size(); i += 2) s += static_cast<char16_t>(b.Get(i, 2));
      while (!s.empty() && s.back() == 0) s.pop_back();
      return Utf16ToUtf8(s);
    }
    case WMT_TYPE_BOOL: return b.Get(0, 4) ? "true" : "false";
    case WMT_TYPE_DWORD: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(b.Get(0, 4))); return text;
    case WMT_TYPE_WORD: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(b.Get(0, 2))); return text;
    case WMT_TYPE_QWORD:
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(b.Get(0, 8)));
      return text;
    default: std::snprintf(text, sizeof text, "(%zu bytes)", value.size()); return text;
  }
}

// The file's attributes, then those a stream carries (WMA's loudness
// references live there).
void ReadTags(IWMHeaderInfo* header, WORD streamNumber, FileDetails* out) {
  WORD count = 0;
  if (FAILED(header->GetAttributeCount(streamNumber, &count))) return;
  for (WORD i = 0; i < count; ++i) {
    WORD stream = streamNumber, nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    if (FAILED(header->GetAttributeByIndex(i, &stream, nullptr, &nameLength, &type, nullptr, &valueLength))) continue;
    std::u16string name(nameLength, u'\0');
    std::vector<BYTE> value(valueLength);
    if (FAILED(header->GetAttributeByIndex(i, &stream, name.data(), &nameLength, &type, value.data(), &valueLength)))
      continue;
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    value.resize(valueLength);
    if (!Wanted(name)) continue;
    std::string key = Utf16ToUtf8(name);
    if (std::none_of(out->tags.begin(), out->tags.end(), [&](const auto& t) { return t.first == key; }))
      out->tags.emplace_back(std::move(key), ValueText(type, value));
  }
}

}  // namespace

FileDetails ReadFileDetails(const std::string& path) {
  FileDetails details;
  ReadCodecs(path, &details);
  ComPtr<IWMSyncReader> reader;
  if (FAILED(DefaultRuntime().WMCreateSyncReader(nullptr, 0, reader.Put())) || !reader) return details;
  const std::u16string name = Utf8ToUtf16(path);
  const HRESULT hr = reader->Open(reinterpret_cast<const WCHAR*>(name.c_str()));
  if (hr == NS_E_PROTECTED_CONTENT) details.isProtected = true;
  if (FAILED(hr)) return details;
  if (ComPtr<IWMHeaderInfo> header = reader.As<IWMHeaderInfo>()) {
    ReadTags(header.Get(), 0, &details);
    for (const StreamCodec& s : details.streams) ReadTags(header.Get(), static_cast<WORD>(s.number), &details);
  }
  reader->Close();
  return details;
}

}  // namespace kolvat::cli
