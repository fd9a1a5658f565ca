/*
 * Gathers what can be told about a media file by two independent routes. The file's own header
 * bytes are walked object by object to find each stream's number and codec. The runtime's reader
 * is then opened on the same path for tags and protection. The byte walk comes first because it
 * needs no runtime, so its streams survive a failed open, and because its stream numbers say which
 * streams to ask for tags. All steps add to one FileDetails and return early on trouble, keeping
 * what was already found.
 */
#include "file_details.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/com/bstr.h"
#include "platform/runtime.h"
#include "platform/wmf/asf/asf_format.h"

namespace kolvat::cli {
namespace {

// Header bytes are read through the library's bounds-checked ASF reader:
// reads past the end give 0.
using Bytes = asf::Reader;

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
  // The fixed part of the body takes 54 bytes: the type-specific length is at 40, the flags at 48,
  // and the type-specific data follows.
  if (end < at + 54) return;
  const bool audio = b.GuidAt(at, asf::kAudioStream), video = b.GuidAt(at, asf::kVideoStream);
  if (!audio && !video) return;
  const std::size_t typeLength = static_cast<std::size_t>(b.At<std::uint32_t>(at + 40));
  // The low seven bits of the flags word are the stream number; the others are masked off, so
  // 0x8002 gives stream 2.
  const int number = static_cast<int>(b.At<std::uint16_t>(at + 48) & 0x7F);
  const std::size_t data = at + 54;
  if (data + typeLength > end) return;
  // A stream can be described more than once in a header. The first usable description wins, so
  // each number appears once in the list.
  if (std::any_of(out->streams.begin(), out->streams.end(), [&](const StreamCodec& s) { return s.number == number; }))
    return;
  StreamCodec s;
  s.number = number;
  s.video = video;
  // The format tag is the first two bytes of the audio format. Data too short for its kind falls
  // to the last branch, and the stream is not listed.
  if (audio && typeLength >= 2) {
    s.formatTag = static_cast<std::uint16_t>(b.At<std::uint16_t>(data));
    s.codec = AudioCodecName(s.formatTag);
  } else if (video && typeLength >= 11 + 20) {
    // width, height, a flag byte, the format data size, then BITMAPINFOHEADER.
    const std::size_t compression = data + 11 + 16;
    for (int i = 0; i < 4; ++i) {
      const char c = static_cast<char>(b.At<std::uint8_t>(compression + static_cast<std::size_t>(i)));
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
  // The condition also keeps `at` from passing `end`, so `end - at` below cannot wrap.
  while (at + 24 <= end) {
    const std::uint64_t size = b.At<std::uint64_t>(at + 16);
    // A size under 24 could not cover the object's own header, and 0 would loop forever. One
    // reaching past `end` is a cut or damaged object; the walk stops there and keeps the streams
    // found before it.
    if (size < 24 || size > end - at) return;
    const std::size_t objectEnd = at + static_cast<std::size_t>(size);
    if (b.GuidAt(at, asf::kStreamPropertiesObject)) {
      ReadStreamProperties(b, at + 24, objectEnd, out);
    } else if (depth < 2 && b.GuidAt(at, asf::kHeaderExtensionObject) && size >= asf::kExtensionDataAt) {
      // The depth limit bounds the recursion for nested extensions: calls run at depth 0, 1 and 2,
      // and the last descends no further.
      WalkObjects(b, at + asf::kExtensionDataAt, objectEnd, out, depth + 1);
    } else if (depth < 3 && b.GuidAt(at, asf::kExtendedStreamPropertiesObject) && size >= 88) {
      // Its fixed part, the stream names and payload extensions, then
      // perhaps an embedded Stream Properties Object.
      std::size_t p = at + 24 + 64;
      const std::size_t names = static_cast<std::size_t>(b.At<std::uint16_t>(at + 24 + 60));
      const std::size_t extensions = static_cast<std::size_t>(b.At<std::uint16_t>(at + 24 + 62));
      // Each name is a 4-byte prefix, whose second half is the name's length, then the name
      // itself: a length of 10 moves `p` by 14. If the lengths run past the object, the loops stop
      // and the check after them finds no room for an embedded object.
      for (std::size_t i = 0; i < names && p + 4 <= objectEnd; ++i)
        p += 4 + static_cast<std::size_t>(b.At<std::uint16_t>(p + 2));
      // Each payload extension has 22 fixed bytes, the last four giving the length of the data
      // that follows.
      for (std::size_t i = 0; i < extensions && p + 22 <= objectEnd; ++i)
        p += 22 + static_cast<std::size_t>(b.At<std::uint32_t>(p + 18));
      if (p + 24 <= objectEnd && b.GuidAt(p, asf::kStreamPropertiesObject)) {
        const std::uint64_t inner = b.At<std::uint64_t>(p + 16);
        if (inner >= 24 && inner <= objectEnd - p) ReadStreamProperties(b, p + 24, p + static_cast<std::size_t>(inner), out);
      }
    }
    at = objectEnd;
  }
}

// Adds nothing when the file cannot be opened, is shorter than the prefix or does not begin with
// the ASF header object.
void ReadCodecs(const std::string& path, FileDetails* out) {
  std::ifstream in(path, std::ios::binary);
  unsigned char start[asf::kHeaderPrefix] = {};
  if (!in.read(reinterpret_cast<char*>(start), sizeof start)) return;
  const Bytes head(start, sizeof start);
  if (!head.GuidAt(0, asf::kHeaderObject)) return;
  // Only what fits the format's cap is looked at; a cut header is read as far as it goes.
  const std::uint64_t size = std::min<std::uint64_t>(head.At<std::uint64_t>(16), asf::kMaxHeaderBytes);
  if (size < asf::kHeaderPrefix) return;
  std::vector<unsigned char> header(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
  // A short read still reports its byte count, so the walk ends at the bytes really present, not
  // at the declared size.
  header.resize(static_cast<std::size_t>(in.gcount()));
  WalkObjects(Bytes(header), asf::kHeaderPrefix, header.size(), out, 0);
  std::sort(out->streams.begin(), out->streams.end(),
            [](const StreamCodec& a, const StreamCodec& b) { return a.number < b.number; });
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool Wanted(const std::u16string& name) {
  return name == u"Title" || name == u"Author" || name == u"Copyright" || name == u"Description" ||
         name == u"Rating" || name.rfind(u"WM/", 0) == 0;
}

// Numbers shorter than their type read as 0 through the bounds-checked reader. Strings lose an odd
// last byte and their trailing nulls, so six bytes holding A, B and a null give "AB". Types
// without a text form show only their size.
std::string ValueText(WMT_ATTR_DATATYPE type, const std::vector<BYTE>& value) {
  const Bytes b{value.data(), value.size()};
  char text[48];
  switch (type) {
    case WMT_TYPE_STRING: {
      std::u16string s;
      for (std::size_t i = 0; i + 1 < value.size(); i += 2) s += static_cast<char16_t>(b.At<std::uint16_t>(i));
      while (!s.empty() && s.back() == 0) s.pop_back();
      return Utf16ToUtf8(s);
    }
    case WMT_TYPE_BOOL: return b.At<std::uint32_t>(0) ? "true" : "false";
    case WMT_TYPE_DWORD: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(b.At<std::uint32_t>(0))); return text;
    case WMT_TYPE_WORD: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(b.At<std::uint16_t>(0))); return text;
    case WMT_TYPE_QWORD:
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(b.At<std::uint64_t>(0)));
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
    // `stream` is passed by pointer, so it is set afresh for each attribute.
    WORD stream = streamNumber, nameLength = 0, valueLength = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    // The first call, without buffers, asks for the lengths; the second fills buffers of that
    // size. An attribute that fails either call is skipped and the rest are still read.
    if (FAILED(header->GetAttributeByIndex(i, &stream, nullptr, &nameLength, &type, nullptr, &valueLength))) continue;
    std::u16string name(nameLength, u'\0');
    std::vector<BYTE> value(valueLength);
    if (FAILED(header->GetAttributeByIndex(i, &stream, name.data(), &nameLength, &type, value.data(), &valueLength)))
      continue;
    // Cut at the first null, since a terminator counted in the length would make the exact
    // comparisons in Wanted fail.
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    value.resize(valueLength);
    if (!Wanted(name)) continue;
    std::string key = Utf16ToUtf8(name);
    // The first value under a name stays. As the file's attributes are read before the streams', a
    // stream's value never replaces the file's.
    if (std::none_of(out->tags.begin(), out->tags.end(), [&](const auto& t) { return t.first == key; }))
      out->tags.emplace_back(std::move(key), ValueText(type, value));
  }
}

}  // namespace

// The match is exact and case-sensitive: "WMV3" is known, "wmv3" is not.
std::string VideoCodecName(const std::string& fourcc) {
  if (fourcc == "WMV1") return "Windows Media Video 7";
  if (fourcc == "WMV2") return "Windows Media Video 8";
  if (fourcc == "WMV3") return "Windows Media Video 9";
  if (fourcc == "WVC1" || fourcc == "WMVA") return "Windows Media Video 9 Advanced (VC-1)";
  if (fourcc == "WMVP") return "Windows Media Video 9 Image";
  if (fourcc == "WVP2") return "Windows Media Video 9 Image v2";
  if (fourcc == "MSS1") return "Windows Media Screen";
  if (fourcc == "MSS2") return "Windows Media Video 9 Screen";
  // The MPEG-4 part 2 variants that came before Windows Media Video.
  if (fourcc == "MP43" || fourcc == "DIV3" || fourcc == "MPG3") return "Microsoft MPEG-4 Video V3";
  if (fourcc == "MP42" || fourcc == "DIV2") return "Microsoft MPEG-4 Video V2";
  if (fourcc == "MPG4" || fourcc == "MP41") return "Microsoft MPEG-4 Video V1";
  if (fourcc == "MJPG") return "Motion JPEG";
  if (fourcc == "H264" || fourcc == "AVC1") return "H.264";
  return "unknown video codec";
}

FileDetails ReadFileDetails(const std::string& path) {
  FileDetails details;
  ReadCodecs(path, &details);
  ComPtr<IWMSyncReader> reader;
  if (FAILED(DefaultRuntime().WMCreateSyncReader(nullptr, 0, reader.Put())) || !reader) return details;
  const std::u16string name = Utf8ToUtf16(path);
  const HRESULT hr = reader->Open(reinterpret_cast<const WCHAR*>(name.c_str()));
  // Noted before the failure return, because a protected file is recognised by this very result of
  // Open.
  if (hr == NS_E_PROTECTED_CONTENT) details.isProtected = true;
  if (FAILED(hr)) return details;
  if (ComPtr<IWMHeaderInfo> header = reader.As<IWMHeaderInfo>()) {
    ReadTags(header.Get(), 0, &details);
    // The streams are sorted by number, so where two carry the same tag the lowest number supplies
    // it.
    for (const StreamCodec& s : details.streams) ReadTags(header.Get(), static_cast<WORD>(s.number), &details);
  }
  reader->Close();
  return details;
}

}  // namespace kolvat::cli
