// Profile XML: the text form of a profile, in the vocabulary of Windows Media
// profile files, so that such files load and our texts read like them.
// Unknown elements and attributes are ignored.
#include <charconv>
#include <limits>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/com/bstr.h"
#include "platform/diagnostic_log.h"
#include "platform/wmf/model/profile_objects.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_number.h"

namespace kolvat::ffmpeg {

namespace {

// Counted in UTF-16 units: 4 x 2^20 = 4,194,304. ProfileFromXml checks it before the parser sees
// the text, so a longer text costs nothing to refuse; one of exactly this length is still read.
constexpr std::size_t kMaxTextChars = 4u << 20;

// The vault properties a "streamconfig" carries as attributes.
struct VaultAttribute {
  // The spelling in the XML.
  std::u16string_view attribute;
  // The name of the same value in the stream's PropertyStore.
  std::u16string_view property;
  // Decides the type ReadStream stores; a BOOL is also reduced to 0 or 1 there.
  WMT_ATTR_DATATYPE type;
};
// WriteStream and ReadStream both walk this table, so a row added here is written and read alike.
// Writing goes through PropertyStore::Dword, so a row must name a 4-byte property.
constexpr VaultAttribute kVaultAttributes[] = {
    {u"vbrenabled", kVbrEnabled, WMT_TYPE_BOOL},
    {u"vbrquality", kVbrQuality, WMT_TYPE_DWORD},
    {u"bitratemax", kPeakBitrate, WMT_TYPE_DWORD},
    {u"bufferwindowmax", kPeakBufferWindow, WMT_TYPE_DWORD},
    {u"passesused", kPassesUsed, WMT_TYPE_DWORD},
};

std::string Utf8(std::u16string_view s) { return Utf16ToUtf8(s); }

// Two upper-case digits per byte, high half first: the bytes 0A FF become "0AFF". With n of 0 the
// pointer is not touched and the text is empty.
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

// The inverse of Hex, taking either letter case. Empty text gives an empty vector, not a failure,
// which is how a missing "codecdata" comes to mean no extra bytes. An odd length or any other
// character, a space included, gives nullopt.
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

// Spells a code as four characters, lowest byte first: 0x31564D57 holds 57 4D 56 31 and becomes
// "WMV1". A byte other than a letter, digit or space turns the whole code into a decimal number,
// so 0 becomes "0".
std::string FourCCText(std::uint32_t code) {
  char c[4];
  for (int i = 0; i < 4; ++i) {
    c[i] = static_cast<char>(code >> (8 * i) & 0xFF);
    bool printable = (c[i] >= 'A' && c[i] <= 'Z') || (c[i] >= 'a' && c[i] <= 'z') || (c[i] >= '0' && c[i] <= '9') ||
                     c[i] == ' ';
    if (!printable) return std::to_string(code);
  }
  std::string text(c, 4);
  // ReadFourCC takes four digits for a number, so a code whose characters are all digits must not
  // be written as text. The bytes 31 32 33 34 would spell "1234" and come back as 1234; they are
  // written as 875770417 instead.
  if (text.find_first_not_of("0123456789") == std::string::npos) return std::to_string(code);
  return text;
}

std::optional<std::int64_t> Number(const XmlElement& e, std::u16string_view name) {
  std::optional<std::u16string> text = e.GetAttribute(name);
  if (!text) return std::nullopt;
  return ScanXmlNumber(std::u16string_view(*text));
}

// The first number of the text being read that does not fit its field: the
// whole text is then refused, by the field's name, rather than read with a
// value cut to fit (2^32 channels as 0, 2^63 as 65,535). One text is read
// at a time on a thread.
thread_local std::u16string_view numberOutOfRange;

// A field of N bits takes what N bits can spell, signed or not: profile files
// write unsigned fields as signed numbers ("-1" for a buffer window of no
// limit). Digits beyond 64 bits saturate: no field holds the saturated value.
template <class T>
bool Fits(std::int64_t v) {
  // Both ends of the saturated range are refused for every field width, and for 64-bit fields this
  // is the sole check.
  if (v == std::numeric_limits<std::int64_t>::max() || v == -std::numeric_limits<std::int64_t>::max()) return false;
  if constexpr (sizeof(T) >= sizeof(std::int64_t)) {
    return true;
  } else {
    using Signed = std::make_signed_t<T>;
    using Unsigned = std::make_unsigned_t<T>;
    // The lower bound is the signed type's and the upper the unsigned type's: -32,768 to 65,535
    // for a 16-bit field, whether the field itself is signed or not.
    return v >= std::numeric_limits<Signed>::min() && v <= static_cast<std::int64_t>(std::numeric_limits<Unsigned>::max());
  }
}

// Returns nullopt both for a missing attribute and for a number that does not fit. Only
// numberOutOfRange tells them apart, so reading goes on with the default and ProfileFromXml
// refuses the text at the end.
template <class T>
std::optional<T> CheckedNumber(const XmlElement& e, std::u16string_view name) {
  std::optional<std::int64_t> v = Number(e, name);
  if (!v) return std::nullopt;
  if (!Fits<T>(*v)) {
    // Keeps the first name only. The view stays valid after the call because the names passed in
    // are string literals or entries of kVaultAttributes; a name built at run time would dangle
    // here.
    if (numberOutOfRange.empty()) numberOutOfRange = name;
    return std::nullopt;
  }
  // The cast wraps what Fits let through: "-1" in a DWORD field becomes 4,294,967,295.
  return static_cast<T>(*v);
}

// Leaves *field as it was when there is no usable number, so the value it held before the call
// serves as the default.
template <class T>
void ReadInto(const XmlElement& e, std::u16string_view name, T* field) {
  if (auto v = CheckedNumber<T>(e, name)) *field = *v;
}

// A missing attribute reads as empty text.
std::u16string Text(const XmlElement& e, std::u16string_view name) { return e.GetAttribute(name).value_or(u""); }
std::string Text8(const XmlElement& e, std::u16string_view name) { return Utf8(Text(e, name)); }

void Put(const XmlElement& e, std::u16string_view name, std::u16string_view text) { e.SetAttribute(name, text); }
void Put(const XmlElement& e, std::u16string_view name, const std::string& ascii) {
  e.SetAttribute(name, Utf8ToUtf16(ascii));
}
// The constraint keeps strings out. Unconstrained, this template would match a std::u16string
// exactly and win over the u16string_view overload, which needs a conversion.
template <class T>
  requires std::is_integral_v<T>
void Put(const XmlElement& e, std::u16string_view name, T value) {
  Put(e, name, std::to_string(value));
}

// ---- writing ----

void WriteWaveFormat(const XmlElement& parent, const WM_MEDIA_TYPE& mt) {
  WAVEFORMATEX wfx;
  // Copied out because format bytes need not be aligned for the structure. WriteMediaType has
  // already checked that cbFormat covers the header; without that the subtraction below would wrap
  // around.
  std::memcpy(&wfx, mt.pbFormat, sizeof wfx);
  // cbSize is only the block's own claim, so it is capped by the bytes present: a cbSize of 22
  // with 10 bytes after the header writes 10. Reading derives cbSize from the text and then gives
  // 10.
  std::size_t extra = std::min<std::size_t>(wfx.cbSize, mt.cbFormat - sizeof wfx);
  auto w = parent.AppendChild(u"waveformatex");
  Put(w, u"wFormatTag", wfx.wFormatTag);
  Put(w, u"nChannels", wfx.nChannels);
  Put(w, u"nSamplesPerSec", wfx.nSamplesPerSec);
  Put(w, u"nAvgBytesPerSec", wfx.nAvgBytesPerSec);
  Put(w, u"nBlockAlign", wfx.nBlockAlign);
  Put(w, u"wBitsPerSample", wfx.wBitsPerSample);
  Put(w, u"codecdata", Hex(mt.pbFormat + sizeof wfx, extra));
}

void WriteRect(const XmlElement& parent, std::u16string_view name, const RECT& r) {
  auto n = parent.AppendChild(name);
  Put(n, u"left", r.left);
  Put(n, u"top", r.top);
  Put(n, u"right", r.right);
  Put(n, u"bottom", r.bottom);
}

void WriteVideoInfo(const XmlElement& parent, const WM_MEDIA_TYPE& mt) {
  VIDEOINFOHEADER vih;
  std::memcpy(&vih, mt.pbFormat, sizeof vih);
  auto v = parent.AppendChild(u"videoinfoheader");
  Put(v, u"dwbitrate", vih.dwBitRate);
  Put(v, u"dwbiterrorrate", vih.dwBitErrorRate);
  Put(v, u"avgtimeperframe", static_cast<long long>(vih.AvgTimePerFrame));
  if (mt.cbFormat > sizeof vih)  // codec data after the bitmap header
    Put(v, u"codecdata", Hex(mt.pbFormat + sizeof vih, mt.cbFormat - sizeof vih));
  WriteRect(v, u"rcsource", vih.rcSource);
  WriteRect(v, u"rctarget", vih.rcTarget);
  // biSize is not written; ReadVideoInfo works it out again from the length of the codec data.
  const BITMAPINFOHEADER& b = vih.bmiHeader;
  auto h = v.AppendChild(u"bitmapinfoheader");
  Put(h, u"biwidth", b.biWidth);
  Put(h, u"biheight", b.biHeight);
  Put(h, u"biplanes", b.biPlanes);
  Put(h, u"bibitcount", b.biBitCount);
  Put(h, u"bicompression", FourCCText(b.biCompression));
  Put(h, u"bisizeimage", b.biSizeImage);
  Put(h, u"bixpelspermeter", b.biXPelsPerMeter);
  Put(h, u"biypelspermeter", b.biYPelsPerMeter);
  Put(h, u"biclrused", b.biClrUsed);
  Put(h, u"biclrimportant", b.biClrImportant);
}

// The type must not be empty, which WriteStream checks. The major type is not written here: it
// stands on the "streamconfig" element, and ReadMediaType gets it from there.
void WriteMediaType(const XmlElement& parent, const MediaTypeBuffer& type) {
  const WM_MEDIA_TYPE& mt = *type.Get();
  auto m = parent.AppendChild(u"wmmediatype");
  Put(m, u"subtype", GuidToString(mt.subtype));
  Put(m, u"bfixedsizesamples", mt.bFixedSizeSamples ? 1 : 0);
  Put(m, u"btemporalcompression", mt.bTemporalCompression ? 1 : 0);
  Put(m, u"lsamplesize", mt.lSampleSize);
  // The size tests guard the header copies in the two writers. A wave or video block shorter than
  // its header falls through to the last branch and is kept as raw bytes.
  if (mt.formattype == WMFORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    WriteWaveFormat(m, mt);
  } else if (mt.formattype == WMFORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    WriteVideoInfo(m, mt);
  } else if (mt.formattype != WMFORMAT_None || mt.cbFormat) {
    // A format block the vocabulary has no words for travels as bytes.
    Put(m, u"formattype", GuidToString(mt.formattype));
    Put(m, u"formatdata", Hex(mt.pbFormat, mt.cbFormat));
  }
}

void WriteStream(const XmlElement& parent, const StreamData& s) {
  auto c = parent.AppendChild(u"streamconfig");
  Put(c, u"majortype", GuidToString(s.type));
  Put(c, u"streamnumber", s.number);
  Put(c, u"streamname", s.name);
  Put(c, u"inputname", s.connection);
  Put(c, u"bitrate", s.bitrate);
  // Written signed, as profile files have it ("-1" for no limit).
  Put(c, u"bufferwindow", static_cast<std::int32_t>(s.bufferWindow));
  Put(c, u"reliabletransport", s.reliableTransport ? 1 : 0);
  Put(c, u"decodercomplexity", s.decoderComplexity);
  Put(c, u"rfc1766langid", s.language);
  for (const VaultAttribute& va : kVaultAttributes) {
    // A property that is not set gets no attribute, so after reloading it is still unset rather
    // than 0.
    if (auto v = s.vault.Dword(va.property)) Put(c, va.attribute, *v);
  }
  if (s.type == WMMEDIATYPE_Video) {
    auto v = c.AppendChild(u"videomediaprops");
    Put(v, u"maxkeyframespacing", static_cast<long long>(s.maxKeyFrameSpacing));
    Put(v, u"quality", s.quality);
  }
  // A stream without a media type has no "wmmediatype" element, and ReadStream accepts that and
  // leaves the type empty.
  if (!s.mediaType.Empty()) WriteMediaType(c, s.mediaType);
}

// ---- reading ----

RECT ReadRect(const XmlElement& n) {
  RECT r;
  ReadInto(n, u"left", &r.left);
  ReadInto(n, u"top", &r.top);
  ReadInto(n, u"right", &r.right);
  ReadInto(n, u"bottom", &r.bottom);
  return r;
}

HRESULT ReadWaveFormat(const XmlElement& w, std::vector<BYTE>* format) {
  WAVEFORMATEX wfx;
  ReadInto(w, u"wFormatTag", &wfx.wFormatTag);
  ReadInto(w, u"nChannels", &wfx.nChannels);
  ReadInto(w, u"nSamplesPerSec", &wfx.nSamplesPerSec);
  ReadInto(w, u"nAvgBytesPerSec", &wfx.nAvgBytesPerSec);
  ReadInto(w, u"nBlockAlign", &wfx.nBlockAlign);
  ReadInto(w, u"wBitsPerSample", &wfx.wBitsPerSample);
  auto extra = FromHex(Text8(w, u"codecdata"));
  // cbSize has 16 bits, so at most 65,535 extra bytes (131,070 hex digits) can be described; more
  // would be cut by the cast below.
  if (!extra || extra->size() > 0xFFFF) return NS_E_INVALID_DATA;
  wfx.cbSize = static_cast<std::uint16_t>(extra->size());
  format->resize(sizeof wfx + extra->size());
  std::memcpy(format->data(), &wfx, sizeof wfx);
  // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
  if (!extra->empty()) std::memcpy(format->data() + sizeof wfx, extra->data(), extra->size());
  return S_OK;
}

// Four characters with at least one non-digit are a code, such as "WMV1"; anything else is read as
// a number, the counterpart of the choice FourCCText makes.
std::uint32_t ReadFourCC(const XmlElement& e, std::u16string_view name) {
  const std::string s = Text8(e, name);
  if (s.size() == 4 && s.find_first_not_of("0123456789") != std::string::npos)
    return MakeFourCC(s[0], s[1], s[2], s[3]);
  // A number too large also yields 0 here, but it has been recorded, so the profile is still
  // refused.
  return CheckedNumber<std::uint32_t>(e, name).value_or(0);
}

HRESULT ReadVideoInfo(const XmlElement& v, std::vector<BYTE>* format) {
  VIDEOINFOHEADER vih;
  ReadInto(v, u"dwbitrate", &vih.dwBitRate);
  ReadInto(v, u"dwbiterrorrate", &vih.dwBitErrorRate);
  ReadInto(v, u"avgtimeperframe", &vih.AvgTimePerFrame);
  vih.rcSource = ReadRect(v.SelectSingleNode(u"rcsource"));
  vih.rcTarget = ReadRect(v.SelectSingleNode(u"rctarget"));
  auto extra = FromHex(Text8(v, u"codecdata"));
  if (!extra) return NS_E_INVALID_DATA;
  BITMAPINFOHEADER& b = vih.bmiHeader;
  auto h = v.SelectSingleNode(u"bitmapinfoheader");
  // biSize covers the header and the codec data after it: 4 extra bytes give 40 + 4 = 44.
  b.biSize = static_cast<std::uint32_t>(sizeof(BITMAPINFOHEADER) + extra->size());
  ReadInto(h, u"biwidth", &b.biWidth);
  ReadInto(h, u"biheight", &b.biHeight);
  ReadInto(h, u"biplanes", &b.biPlanes);
  ReadInto(h, u"bibitcount", &b.biBitCount);
  b.biCompression = ReadFourCC(h, u"bicompression");
  ReadInto(h, u"bisizeimage", &b.biSizeImage);
  ReadInto(h, u"bixpelspermeter", &b.biXPelsPerMeter);
  ReadInto(h, u"biypelspermeter", &b.biYPelsPerMeter);
  ReadInto(h, u"biclrused", &b.biClrUsed);
  ReadInto(h, u"biclrimportant", &b.biClrImportant);
  format->resize(sizeof vih + extra->size());
  std::memcpy(format->data(), &vih, sizeof vih);
  if (!extra->empty()) std::memcpy(format->data() + sizeof vih, extra->data(), extra->size());
  return S_OK;
}

HRESULT ReadMediaType(const XmlElement& m, const GUID& majorType, MediaTypeBuffer* out) {
  WM_MEDIA_TYPE mt{};
  mt.majortype = majorType;
  if (auto sub = GuidFromString(Text8(m, u"subtype"))) mt.subtype = *sub;
  else return NS_E_INVALID_DATA;
  ReadInto(m, u"bfixedsizesamples", &mt.bFixedSizeSamples);
  ReadInto(m, u"btemporalcompression", &mt.bTemporalCompression);
  ReadInto(m, u"lsamplesize", &mt.lSampleSize);
  std::vector<BYTE> format;
  HRESULT hr = S_OK;
  // The first form found wins, in the order wave, video, raw bytes; others on the same element are
  // ignored. With none of them the type has no format block.
  if (auto w = m.SelectSingleNode(u"waveformatex")) {
    mt.formattype = WMFORMAT_WaveFormatEx;
    hr = ReadWaveFormat(w, &format);
  } else if (auto v = m.SelectSingleNode(u"videoinfoheader")) {
    mt.formattype = WMFORMAT_VideoInfo;
    hr = ReadVideoInfo(v, &format);
  } else if (auto ft = m.GetAttribute(u"formattype")) {
    auto type = GuidFromString(Utf8(*ft));
    auto bytes = FromHex(Text8(m, u"formatdata"));
    if (!type || !bytes) return NS_E_INVALID_DATA;
    mt.formattype = *type;
    format = std::move(*bytes);
  } else {
    mt.formattype = WMFORMAT_None;
  }
  if (FAILED(hr)) return hr;
  mt.cbFormat = static_cast<ULONG>(format.size());
  // pbFormat borrows the local vector's storage, which is freed on return, so mt must not be kept
  // beyond this function.
  mt.pbFormat = format.empty() ? nullptr : format.data();
  out->Assign(mt);
  return S_OK;
}

// Only the major type is required here; other missing attributes read as empty text or keep the
// StreamData defaults. On failure *s may be partly filled, and the caller drops it.
HRESULT ReadStream(const XmlElement& c, StreamData* s) {
  auto type = GuidFromString(Text8(c, u"majortype"));
  if (!type) return NS_E_INVALID_DATA;
  s->type = *type;
  ReadInto(c, u"streamnumber", &s->number);
  s->name = Text(c, u"streamname");
  s->connection = Text(c, u"inputname");
  ReadInto(c, u"bitrate", &s->bitrate);
  ReadInto(c, u"bufferwindow", &s->bufferWindow);
  // Read through an int because Fits cannot be instantiated for bool: make_signed has no bool
  // form. Any non-zero number counts as true.
  int reliable = 0;
  ReadInto(c, u"reliabletransport", &reliable);
  s->reliableTransport = reliable != 0;
  s->decoderComplexity = Text(c, u"decodercomplexity");
  s->language = Text(c, u"rfc1766langid");
  for (const VaultAttribute& va : kVaultAttributes) {
    if (auto v = CheckedNumber<DWORD>(c, va.attribute)) {
      DWORD value = *v;
      // "-1" arrives as 4,294,967,295 and is stored as 1.
      if (va.type == WMT_TYPE_BOOL) value = value != 0;
      s->vault.SetDword(va.property, va.type, value);
    }
  }
  if (auto v = c.SelectSingleNode(u"videomediaprops")) {
    ReadInto(v, u"maxkeyframespacing", &s->maxKeyFrameSpacing);
    ReadInto(v, u"quality", &s->quality);
  }
  // s->type must be set by now, since it becomes the media type's major type.
  if (auto m = c.SelectSingleNode(u"wmmediatype")) return ReadMediaType(m, s->type, &s->mediaType);
  return S_OK;
}

// Takes the full 64-bit number, so a large value cannot be cut down to one that looks like a known
// version.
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
  XmlDocument doc;
  XmlElement p = doc.CreateDocumentElement(u"profile");
  Put(p, u"version", static_cast<std::int32_t>(profile.version));
  Put(p, u"storageformat", 1);
  Put(p, u"name", profile.name);
  Put(p, u"description", profile.description);
  for (const StreamData& s : profile.streams) WriteStream(p, s);
  return p.IndentedXml();
}

// *out is written only on success; after any failure it holds what it held before.
HRESULT ProfileFromXml(std::u16string_view text, ProfileData* out) {
  if (!out) return E_POINTER;
  if (text.size() > kMaxTextChars) return NS_E_INVALID_DATA;
  XmlDocument doc;
  if (!doc.LoadXml(text)) return NS_E_INVALID_DATA;
  XmlElement root = doc.SelectSingleNode(u"profile");
  if (!root) return NS_E_INVALID_DATA;

  // The early returns below can leave a name behind from an earlier text on this thread. Without
  // this reset the next good profile would be refused for it.
  numberOutOfRange = {};
  ProfileData p;
  // No version attribute keeps the default of ProfileData; an unknown one refuses the text.
  if (auto v = Number(root, u"version")) {
    auto version = Version(*v);
    if (!version) return NS_E_INVALID_DATA;
    p.version = *version;
  }
  p.name = Text(root, u"name");
  p.description = Text(root, u"description");
  std::uint64_t numbers = 0;  // a profile's streams are numbered 1 to 63, each once
  XmlNodeList configs = root.ChildElements(u"streamconfig");
  // Streams keep the order of the text. A profile with no "streamconfig" children is accepted and
  // has no streams.
  while (XmlElement c = configs.NextNode()) {
    StreamData s;
    if (HRESULT hr = ReadStream(c, &s); FAILED(hr)) return hr;
    // The range is tested first because shifting by 64 or more is undefined. A missing number
    // stays 0 and is refused. After stream 2, numbers is 4, and 4 >> 2 & 1 is 1, so a second
    // stream 2 is refused.
    if (s.number < 1 || s.number > 63 || (numbers >> s.number & 1)) return NS_E_INVALID_DATA;
    // The 1 must be 64 bits wide: stream numbers reach 63, beyond what an int can be shifted by.
    numbers |= std::uint64_t{1} << s.number;
    p.streams.push_back(std::move(s));
  }
  // Tested after all streams, since the field readers do not report a bad number themselves. A
  // text refused earlier for another reason does not get this log line.
  if (!numberOutOfRange.empty()) {
    if (diag::Enabled())
      diag::Write("profile text", "\"" + Utf16ToUtf8(numberOutOfRange) + "\" holds a number out of its field's range");
    numberOutOfRange = {};
    return NS_E_INVALID_DATA;
  }
  *out = std::move(p);
  return S_OK;
}

}  // namespace kolvat::ffmpeg
