// Profile XML: the text form of a profile, in the vocabulary of Windows Media
// profile files, so that such files load and our texts read like them.
// Unknown elements and attributes are ignored.
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "platform/com/bstr.h"
#include "platform/wmf/model/profile_objects.h"
#include "platform/xml/xml_number.h"

namespace kolvat::ffmpeg {

namespace {

constexpr std::size_t kMaxTextChars = 4u << 20;

// The vault properties a "streamconfig" carries as attributes.
struct VaultAttribute {
  const char* attribute;
  std::u16string_view property;
  WMT_ATTR_DATATYPE type;
};
constexpr VaultAttribute kVaultAttributes[] = {
    {"vbrenabled", kVbrEnabled, WMT_TYPE_BOOL},
    {"vbrquality", kVbrQuality, WMT_TYPE_DWORD},
    {"bitratemax", kPeakBitrate, WMT_TYPE_DWORD},
    {"bufferwindowmax", kPeakBufferWindow, WMT_TYPE_DWORD},
    {"passesused", kPassesUsed, WMT_TYPE_DWORD},
};

std::string Utf8(std::u16string_view s) { return Utf16ToUtf8(s); }

std::string Hex(const BYTE* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::optional<std::vector<BYTE>> FromHex(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (text.size() % 2) return std::nullopt;
  std::vector<BYTE> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<BYTE>(hi << 4 | lo);
  }
  return out;
}

std::string FourCCText(std::uint32_t code) {
  char c[4];
  for (int i = 0; i < 4; ++i) {
    c[i] = static_cast<char>(code >> (8 * i) & 0xFF);
    bool printable = (c[i] >= 'A' && c[i] <= 'Z') || (c[i] >= 'a' && c[i] <= 'z') || (c[i] >= '0' && c[i] <= '9') ||
                     c[i] == ' ';
    if (!printable) return std::to_string(code);
  }
  std::string text(c, 4);
  if (text.find_first_not_of("0123456789") == std::string::npos) return std::to_string(code);
  return text;
}

std::optional<std::int64_t> Number(const pugi::xml_attribute& a) {
  if (!a) return std::nullopt;
  return ScanXmlNumber(std::string_view(a.value()));
}

template <class T>
void ReadInto(const pugi::xml_node& n, const char* name, T* field) {
  if (auto v = Number(n.attribute(name))) *field = static_cast<T>(*v);
}

std::u16string Text(const pugi::xml_node& n, const char* name) { return Utf8ToUtf16(n.attribute(name).value()); }

// ---- writing ----

void WriteWaveFormat(pugi::xml_node parent, const WM_MEDIA_TYPE& mt) {
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, mt.pbFormat, sizeof wfx);
  std::size_t extra = std::min<std::size_t>(wfx.cbSize, mt.cbFormat - sizeof wfx);
  auto w = parent.append_child("waveformatex");
  w.append_attribute("wFormatTag") = wfx.wFormatTag;
  w.append_attribute("nChannels") = wfx.nChannels;
  w.append_attribute("nSamplesPerSec") = wfx.nSamplesPerSec;
  w.append_attribute("nAvgBytesPerSec") = wfx.nAvgBytesPerSec;
  w.append_attribute("nBlockAlign") = wfx.nBlockAlign;
  w.append_attribute("wBitsPerSample") = wfx.wBitsPerSample;
  w.append_attribute("codecdata") = Hex(mt.pbFormat + sizeof wfx, extra).c_str();
}

void WriteRect(pugi::xml_node parent, const char* name, const RECT& r) {
  auto n = parent.append_child(name);
  n.append_attribute("left") = r.left;
  n.append_attribute("top") = r.top;
  n.append_attribute("right") = r.right;
  n.append_attribute("bottom") = r.bottom;
}

void WriteVideoInfo(pugi::xml_node parent, const WM_MEDIA_TYPE& mt) {
  VIDEOINFOHEADER vih;
  std::memcpy(&vih, mt.pbFormat, sizeof vih);
  auto v = parent.append_child("videoinfoheader");
  v.append_attribute("dwbitrate") = vih.dwBitRate;
  v.append_attribute("dwbiterrorrate") = vih.dwBitErrorRate;
  v.append_attribute("avgtimeperframe") = static_cast<long long>(vih.AvgTimePerFrame);
  if (mt.cbFormat > sizeof vih)  // codec data after the bitmap header
    v.append_attribute("codecdata") = Hex(mt.pbFormat + sizeof vih, mt.cbFormat - sizeof vih).c_str();
  WriteRect(v, "rcsource", vih.rcSource);
  WriteRect(v, "rctarget", vih.rcTarget);
  const BITMAPINFOHEADER& b = vih.bmiHeader;
  auto h = v.append_child("bitmapinfoheader");
  h.append_attribute("biwidth") = b.biWidth;
  h.append_attribute("biheight") = b.biHeight;
  h.append_attribute("biplanes") = b.biPlanes;
  h.append_attribute("bibitcount") = b.biBitCount;
  h.append_attribute("bicompression") = FourCCText(b.biCompression).c_str();
  h.append_attribute("bisizeimage") = b.biSizeImage;
  h.append_attribute("bixpelspermeter") = b.biXPelsPerMeter;
  h.append_attribute("biypelspermeter") = b.biYPelsPerMeter;
  h.append_attribute("biclrused") = b.biClrUsed;
  h.append_attribute("biclrimportant") = b.biClrImportant;
}

void WriteMediaType(pugi::xml_node parent, const MediaTypeBuffer& type) {
  const WM_MEDIA_TYPE& mt = *type.Get();
  auto m = parent.append_child("wmmediatype");
  m.append_attribute("subtype") = GuidToString(mt.subtype).c_str();
  m.append_attribute("bfixedsizesamples") = mt.bFixedSizeSamples ? 1 : 0;
  m.append_attribute("btemporalcompression") = mt.bTemporalCompression ? 1 : 0;
  m.append_attribute("lsamplesize") = mt.lSampleSize;
  if (mt.formattype == WMFORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    WriteWaveFormat(m, mt);
  } else if (mt.formattype == WMFORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    WriteVideoInfo(m, mt);
  } else if (mt.formattype != WMFORMAT_None || mt.cbFormat) {
    // A format block the vocabulary has no words for travels as bytes.
    m.append_attribute("formattype") = GuidToString(mt.formattype).c_str();
    m.append_attribute("formatdata") = Hex(mt.pbFormat, mt.cbFormat).c_str();
  }
}

void WriteStream(pugi::xml_node parent, const StreamData& s) {
  auto c = parent.append_child("streamconfig");
  c.append_attribute("majortype") = GuidToString(s.type).c_str();
  c.append_attribute("streamnumber") = s.number;
  c.append_attribute("streamname") = Utf8(s.name).c_str();
  c.append_attribute("inputname") = Utf8(s.connection).c_str();
  c.append_attribute("bitrate") = s.bitrate;
  // Written signed, as profile files have it ("-1" for no limit).
  c.append_attribute("bufferwindow") = static_cast<std::int32_t>(s.bufferWindow);
  c.append_attribute("reliabletransport") = s.reliableTransport ? 1 : 0;
  c.append_attribute("decodercomplexity") = Utf8(s.decoderComplexity).c_str();
  c.append_attribute("rfc1766langid") = Utf8(s.language).c_str();
  for (const VaultAttribute& va : kVaultAttributes) {
    if (auto v = s.vault.Dword(va.property)) c.append_attribute(va.attribute) = *v;
  }
  if (s.type == WMMEDIATYPE_Video) {
    auto v = c.append_child("videomediaprops");
    v.append_attribute("maxkeyframespacing") = static_cast<long long>(s.maxKeyFrameSpacing);
    v.append_attribute("quality") = s.quality;
  }
  if (!s.mediaType.Empty()) WriteMediaType(c, s.mediaType);
}

struct Utf8Writer : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// ---- reading ----

RECT ReadRect(const pugi::xml_node& n) {
  RECT r;
  ReadInto(n, "left", &r.left);
  ReadInto(n, "top", &r.top);
  ReadInto(n, "right", &r.right);
  ReadInto(n, "bottom", &r.bottom);
  return r;
}

HRESULT ReadWaveFormat(const pugi::xml_node& w, std::vector<BYTE>* format) {
  WAVEFORMATEX wfx;
  ReadInto(w, "wFormatTag", &wfx.wFormatTag);
  ReadInto(w, "nChannels", &wfx.nChannels);
  ReadInto(w, "nSamplesPerSec", &wfx.nSamplesPerSec);
  ReadInto(w, "nAvgBytesPerSec", &wfx.nAvgBytesPerSec);
  ReadInto(w, "nBlockAlign", &wfx.nBlockAlign);
  ReadInto(w, "wBitsPerSample", &wfx.wBitsPerSample);
  auto extra = FromHex(w.attribute("codecdata").value());
  if (!extra || extra->size() > 0xFFFF) return NS_E_INVALID_DATA;
  wfx.cbSize = static_cast<std::uint16_t>(extra->size());
  format->resize(sizeof wfx + extra->size());
  std::memcpy(format->data(), &wfx, sizeof wfx);
  if (!extra->empty()) std::memcpy(format->data() + sizeof wfx, extra->data(), extra->size());
  return S_OK;
}

std::uint32_t ReadFourCC(const pugi::xml_attribute& a) {
  std::string_view s = a.value();
  if (s.size() == 4 && s.find_first_not_of("0123456789") != std::string_view::npos)
    return MakeFourCC(s[0], s[1], s[2], s[3]);
  std::uint32_t v = 0;
  if (auto n = Number(a)) v = static_cast<std::uint32_t>(*n);
  return v;
}

HRESULT ReadVideoInfo(const pugi::xml_node& v, std::vector<BYTE>* format) {
  VIDEOINFOHEADER vih;
  ReadInto(v, "dwbitrate", &vih.dwBitRate);
  ReadInto(v, "dwbiterrorrate", &vih.dwBitErrorRate);
  ReadInto(v, "avgtimeperframe", &vih.AvgTimePerFrame);
  vih.rcSource = ReadRect(v.child("rcsource"));
  vih.rcTarget = ReadRect(v.child("rctarget"));
  auto extra = FromHex(v.attribute("codecdata").value());
  if (!extra) return NS_E_INVALID_DATA;
  BITMAPINFOHEADER& b = vih.bmiHeader;
  auto h = v.child("bitmapinfoheader");
  b.biSize = static_cast<std::uint32_t>(sizeof(BITMAPINFOHEADER) + extra->size());
  ReadInto(h, "biwidth", &b.biWidth);
  ReadInto(h, "biheight", &b.biHeight);
  ReadInto(h, "biplanes", &b.biPlanes);
  ReadInto(h, "bibitcount", &b.biBitCount);
  b.biCompression = ReadFourCC(h.attribute("bicompression"));
  ReadInto(h, "bisizeimage", &b.biSizeImage);
  ReadInto(h, "bixpelspermeter", &b.biXPelsPerMeter);
  ReadInto(h, "biypelspermeter", &b.biYPelsPerMeter);
  ReadInto(h, "biclrused", &b.biClrUsed);
  ReadInto(h, "biclrimportant", &b.biClrImportant);
  format->resize(sizeof vih + extra->size());
  std::memcpy(format->data(), &vih, sizeof vih);
  if (!extra->empty()) std::memcpy(format->data() + sizeof vih, extra->data(), extra->size());
  return S_OK;
}

HRESULT ReadMediaType(const pugi::xml_node& m, const GUID& majorType, MediaTypeBuffer* out) {
  WM_MEDIA_TYPE mt{};
  mt.majortype = majorType;
  if (auto sub = GuidFromString(m.attribute("subtype").value())) mt.subtype = *sub;
  else return NS_E_INVALID_DATA;
  ReadInto(m, "bfixedsizesamples", &mt.bFixedSizeSamples);
  ReadInto(m, "btemporalcompression", &mt.bTemporalCompression);
  ReadInto(m, "lsamplesize", &mt.lSampleSize);
  std::vector<BYTE> format;
  HRESULT hr = S_OK;
  if (auto w = m.child("waveformatex")) {
    mt.formattype = WMFORMAT_WaveFormatEx;
    hr = ReadWaveFormat(w, &format);
  } else if (auto v = m.child("videoinfoheader")) {
    mt.formattype = WMFORMAT_VideoInfo;
    hr = ReadVideoInfo(v, &format);
  } else if (auto ft = m.attribute("formattype")) {
    auto type = GuidFromString(ft.value());
    auto bytes = FromHex(m.attribute("formatdata").value());
    if (!type || !bytes) return NS_E_INVALID_DATA;
    mt.formattype = *type;
    format = std::move(*bytes);
  } else {
    mt.formattype = WMFORMAT_None;
  }
  if (FAILED(hr)) return hr;
  mt.cbFormat = static_cast<ULONG>(format.size());
  mt.pbFormat = format.empty() ? nullptr : format.data();
  out->Assign(mt);
  return S_OK;
}

HRESULT ReadStream(const pugi::xml_node& c, StreamData* s) {
  auto type = GuidFromString(c.attribute("majortype").value());
  if (!type) return NS_E_INVALID_DATA;
  s->type = *type;
  ReadInto(c, "streamnumber", &s->number);
  s->name = Text(c, "streamname");
  s->connection = Text(c, "inputname");
  ReadInto(c, "bitrate", &s->bitrate);
  ReadInto(c, "bufferwindow", &s->bufferWindow);
  int reliable = 0;
  ReadInto(c, "reliabletransport", &reliable);
  s->reliableTransport = reliable != 0;
  s->decoderComplexity = Text(c, "decodercomplexity");
  s->language = Text(c, "rfc1766langid");
  for (const VaultAttribute& va : kVaultAttributes) {
    if (auto v = Number(c.attribute(va.attribute))) {
      DWORD value = static_cast<DWORD>(*v);
      if (va.type == WMT_TYPE_BOOL) value = value != 0;
      s->vault.SetDword(va.property, va.type, value);
    }
  }
  if (auto v = c.child("videomediaprops")) {
    ReadInto(v, "maxkeyframespacing", &s->maxKeyFrameSpacing);
    ReadInto(v, "quality", &s->quality);
  }
  if (auto m = c.child("wmmediatype")) return ReadMediaType(m, s->type, &s->mediaType);
  return S_OK;
}

std::optional<WMT_VERSION> Version(std::int64_t v) {
  switch (v) {
    case WMT_VER_4_0: return WMT_VER_4_0;
    case WMT_VER_7_0: return WMT_VER_7_0;
    case WMT_VER_8_0: return WMT_VER_8_0;
    case WMT_VER_9_0: return WMT_VER_9_0;
    default: return std::nullopt;
  }
}

}  // namespace

std::u16string ProfileToXml(const ProfileData& profile) {
  pugi::xml_document doc;
  auto p = doc.append_child("profile");
  p.append_attribute("version") = static_cast<std::int32_t>(profile.version);
  p.append_attribute("storageformat") = 1;
  p.append_attribute("name") = Utf8(profile.name).c_str();
  p.append_attribute("description") = Utf8(profile.description).c_str();
  for (const StreamData& s : profile.streams) WriteStream(p, s);
  Utf8Writer writer;
  p.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
  while (!writer.out.empty() && (writer.out.back() == '\n' || writer.out.back() == '\r')) writer.out.pop_back();
  return Utf8ToUtf16(writer.out);
}

HRESULT ProfileFromXml(std::u16string_view text, ProfileData* out) {
  if (!out) return E_POINTER;
  if (text.size() > kMaxTextChars) return NS_E_INVALID_DATA;
  if (!text.empty() && text.front() == u'\uFEFF') text.remove_prefix(1);
  std::string utf8 = Utf16ToUtf8(text);
  pugi::xml_document doc;
  unsigned options = pugi::parse_default & ~pugi::parse_doctype;
  if (!doc.load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8)) return NS_E_INVALID_DATA;
  pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), "profile") != 0) return NS_E_INVALID_DATA;

  ProfileData p;
  if (auto v = Number(root.attribute("version"))) {
    auto version = Version(*v);
    if (!version) return NS_E_INVALID_DATA;
    p.version = *version;
  }
  p.name = Text(root, "name");
  p.description = Text(root, "description");
  std::uint64_t numbers = 0;  // a profile's streams are numbered 1 to 63, each once
  for (auto c : root.children("streamconfig")) {
    StreamData s;
    if (HRESULT hr = ReadStream(c, &s); FAILED(hr)) return hr;
    if (s.number < 1 || s.number > 63 || (numbers >> s.number & 1)) return NS_E_INVALID_DATA;
    numbers |= std::uint64_t{1} << s.number;
    p.streams.push_back(std::move(s));
  }
  *out = std::move(p);
  return S_OK;
}

}  // namespace kolvat::ffmpeg
