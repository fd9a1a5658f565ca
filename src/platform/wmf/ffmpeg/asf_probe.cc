/*
 * Reads the header at the front of an ASF file into an AsfHeader: file properties, streams,
 * attributes and whether content is protected. ReadAsfHeader loads the header bytes and hands them
 * to ParseAsfHeader, which walks the objects through ParseObjects; ParseObject picks a parser by
 * GUID, and a header extension leads back into ParseObjects one level down. The parsers share the
 * AsfHeader being filled, and several objects may add to the same stream or attribute, in whatever
 * order the file stores them. Damage inside the objects ends parsing early but keeps what was
 * already gathered.
 */
#include "platform/wmf/ffmpeg/asf_probe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kolvat::ffmpeg {

namespace {

constexpr GUID kDataObject = MakeGuid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
constexpr GUID kFilePropertiesObject = MakeGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
constexpr GUID kStreamPropertiesObject = MakeGuid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
constexpr GUID kHeaderExtensionObject = MakeGuid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
constexpr GUID kExtendedStreamPropertiesObject = MakeGuid("14E6A5CB-C672-4332-8399-A96952065B5A");
constexpr GUID kStreamBitratePropertiesObject = MakeGuid("7BF875CE-468D-11D1-8D82-006097C9A2B2");
constexpr GUID kContentDescriptionObject = MakeGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
constexpr GUID kExtendedContentDescriptionObject = MakeGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
constexpr GUID kMetadataObject = MakeGuid("C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA");
constexpr GUID kMetadataLibraryObject = MakeGuid("44231C94-9498-49D1-A141-1D134E457054");
constexpr GUID kContentEncryptionObject = MakeGuid("2211B3FB-BD23-11D2-B4B7-00A0C955FC6E");
constexpr GUID kExtendedContentEncryptionObject = MakeGuid("298AE614-2622-4C17-B935-DAE07EE9289C");
constexpr GUID kAdvancedContentEncryptionObject = MakeGuid("43058533-6981-49E6-9B74-AD12CB86D58C");

constexpr GUID kAudioStream = MakeGuid("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
constexpr GUID kVideoStream = MakeGuid("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B");
constexpr GUID kJfifStream = MakeGuid("B61BE100-5B4E-11CF-A8FD-00805F5C442B");
constexpr GUID kDegradableJpegStream = MakeGuid("35907DE0-E415-11CF-A917-00805F5C442B");
constexpr GUID kFileTransferStream = MakeGuid("91BD222C-F21C-497A-8B6D-5AA86BFC0185");
constexpr GUID kBinaryStream = MakeGuid("3AFB65E2-47EF-40F2-AC2C-70A90D71D343");
// Major types carried inside a binary (embedded-header) stream.
constexpr GUID kBinaryAudio = MakeGuid("31178C9D-03E1-4528-B582-3DF9DB22F503");

constexpr std::size_t kObjectHeader = 24;  // GUID and 64-bit size
// 64 MiB. The size field comes from the file and decides an allocation, so ReadAsfHeader checks it
// against this first.
constexpr std::size_t kMaxHeaderBytes = 64u << 20;

// Little-endian reads over a span that never step outside it.
class Cursor {
 public:
  Cursor(const BYTE* data, std::size_t size) : p_(data), end_(data + size) {}
  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
  bool Ok() const { return ok_; }
  const BYTE* Here() const { return p_; }
  // n is compared with what is left before the pointer moves, so a huge length from the file
  // cannot carry p_ past end_.
  bool Skip(std::size_t n) {
    if (n > Left()) return Fail();
    p_ += n;
    return true;
  }
  template <class T>
  T Read() {
    T v{};
    if (sizeof(T) > Left()) {
      Fail();
      return v;
    }
    // Builds the value byte by byte, so neither host byte order nor alignment matters: bytes 2C 01
    // read as a WORD give 0x2C | 0x01 << 8 = 300.
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(p_[i]) << (8 * i));
    p_ += sizeof(T);
    return v;
  }
  GUID ReadGuid() {
    if (Left() < 16) {
      Fail();
      return GUID{};
    }
    GUID g = GuidFromBytes(p_);
    p_ += 16;
    return g;
  }
  std::vector<BYTE> Bytes(std::size_t n) {
    if (n > Left()) {
      Fail();
      return {};
    }
    std::vector<BYTE> v(p_, p_ + n);
    p_ += n;
    return v;
  }
  // UTF-16 text of n bytes, up to its first NUL.
  std::u16string Text(std::size_t n) {
    if (n > Left()) {
      Fail();
      return {};
    }
    std::u16string s;
    // An odd last byte is ignored. Stopping at a NUL shortens the text but not the distance moved:
    // the cursor still advances by n, so the next field is read from its proper place.
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      char16_t c = static_cast<char16_t>(p_[i] | (p_[i + 1] << 8));
      if (c == 0) break;
      s.push_back(c);
    }
    p_ += n;
    return s;
  }

 private:
  // Failure is sticky. ok_ is never set back and p_ jumps to the end, so later reads of one byte
  // or more fail too and return zeros. A parser can therefore make a run of reads and test Ok()
  // once, before using any of them.
  bool Fail() {
    ok_ = false;
    p_ = end_;
    return false;
  }
  const BYTE* p_;
  const BYTE* end_;
  bool ok_ = true;
};

// The pointer goes into h->streams, so a push_back there may invalidate it; look the slot up again
// after anything that can add a stream.
AsfStreamInfo* StreamSlot(AsfHeader* h, WORD number) {
  for (auto& s : h->streams)
    if (s.number == number) return &s;
  return nullptr;
}

// Attributes are keyed by stream number and name; the content description parsers use stream 0 for
// the whole file. Entries without a name are dropped.
void AddAttribute(AsfHeader* h, WORD stream, std::u16string name, WMT_ATTR_DATATYPE type, std::vector<BYTE> value) {
  if (name.empty()) return;
  if (type == WMT_TYPE_STRING) {
    // Keep strings NUL-terminated whatever was stored.
    if (value.size() % 2) value.pop_back();
    // "Hi" stored as 48 00 69 00 grows to six bytes; an empty value becomes a lone two-byte
    // terminator.
    if (value.size() < 2 || value[value.size() - 1] != 0 || value[value.size() - 2] != 0) {
      value.push_back(0);
      value.push_back(0);
    }
  }
  for (auto& a : h->attributes) {
    if (a.streamNumber == stream && a.name == name) {  // the later object wins
      a.type = type;
      a.value = std::move(value);
      return;
    }
  }
  h->attributes.push_back({stream, std::move(name), type, std::move(value)});
}

// Stored value types of the description and metadata objects.
bool AttributeType(WORD stored, WMT_ATTR_DATATYPE* type) {
  // The stored code indexes kTypes, so the table's order matters: 0 is a string, 3 a DWORD, 6 a
  // GUID. For a higher code *type stays unset, and callers must not use it.
  if (stored > 6) return false;
  static constexpr WMT_ATTR_DATATYPE kTypes[] = {WMT_TYPE_STRING, WMT_TYPE_BINARY, WMT_TYPE_BOOL, WMT_TYPE_DWORD,
                                                 WMT_TYPE_QWORD,  WMT_TYPE_WORD,   WMT_TYPE_GUID};
  *type = kTypes[stored];
  return true;
}

// BOOL is 4 bytes here whatever width the object stored it in.
std::vector<BYTE> NormaliseBool(std::vector<BYTE> v) {
  // One nonzero byte is enough for true: 01 00 becomes 01 00 00 00. An empty value becomes false.
  bool on = false;
  for (BYTE b : v) on = on || b;
  return {static_cast<BYTE>(on ? 1 : 0), 0, 0, 0};
}

void ParseStreamProperties(Cursor c, AsfHeader* h) {
  GUID type = c.ReadGuid();
  c.ReadGuid();  // error correction
  c.Read<QWORD>();  // time offset
  DWORD typeLength = c.Read<DWORD>();
  c.Read<DWORD>();  // error correction length
  WORD flags = c.Read<WORD>();
  c.Read<DWORD>();
  if (!c.Ok()) return;
  AsfStreamInfo s;
  // The low seven bits are the stream number and the top bit marks encryption: 0x8002 is stream 2,
  // encrypted.
  s.number = flags & 0x7F;
  s.encrypted = (flags & 0x8000) != 0;
  if (type == kAudioStream) s.majorType = WMMEDIATYPE_Audio;
  else if (type == kVideoStream || type == kJfifStream) s.majorType = WMMEDIATYPE_Video;
  else if (type == kDegradableJpegStream) s.majorType = WMMEDIATYPE_Image;
  else if (type == kFileTransferStream) s.majorType = WMMEDIATYPE_FileTransfer;
  else if (type == kBinaryStream) {
    // The cursor now stands at the type-specific data, which for a binary stream opens with its
    // major type. If that is missing or cut short the GUID is zero, and the stream counts as
    // script.
    GUID major = typeLength >= 16 ? c.ReadGuid() : GUID{};
    s.majorType = major == kBinaryAudio ? WMMEDIATYPE_Audio : WMMEDIATYPE_Script;
  } else s.majorType = WMMEDIATYPE_Script;
  // The slot may already exist because a bit rate or extended properties object came first. Just
  // the two facts known here are replaced, so rates and frame time already stored survive.
  if (AsfStreamInfo* old = StreamSlot(h, s.number)) {
    old->majorType = s.majorType;
    old->encrypted = s.encrypted;
  } else {
    h->streams.push_back(s);
  }
}

// The fixed fields come first, then two variable lists that must be stepped over to reach a
// possible embedded object. Nothing is stored unless the fixed part is whole.
void ParseExtendedStreamProperties(Cursor c, AsfHeader* h) {
  c.Skip(16);
  DWORD dataBitrate = c.Read<DWORD>();
  c.Skip(20);  // buffer size and fullness, and their alternates
  DWORD maxObject = c.Read<DWORD>();
  c.Read<DWORD>();  // flags
  WORD number = c.Read<WORD>() & 0x7F;
  c.Read<WORD>();
  LONGLONG timePerFrame = static_cast<LONGLONG>(c.Read<QWORD>());
  WORD names = c.Read<WORD>();
  WORD extensions = c.Read<WORD>();
  if (!c.Ok()) return;
  for (WORD i = 0; i < names && c.Ok(); ++i) {
    c.Read<WORD>();
    // The name's length comes from the file; one that runs past the object fails the cursor, which
    // also ends the loop.
    c.Skip(c.Read<WORD>());
  }
  for (WORD i = 0; i < extensions && c.Ok(); ++i) {
    // A 16-byte GUID and a 2-byte data size, followed by the length of the extension's own
    // information.
    c.Skip(18);
    c.Skip(c.Read<DWORD>());
  }
  // An embedded Stream Properties Object may follow.
  if (c.Ok() && c.Left() >= kObjectHeader) {
    GUID id = c.ReadGuid();
    QWORD size = c.Read<QWORD>();
    // The lower bound is tested first because the subtraction is unsigned and would wrap for a
    // size under 24.
    if (id == kStreamPropertiesObject && size >= kObjectHeader && size - kObjectHeader <= c.Left())
      ParseStreamProperties(Cursor(c.Here(), static_cast<std::size_t>(size - kObjectHeader)), h);
  }
  // Looked up only after the embedded object is parsed: that may create this stream's slot, and
  // adding one can move the vector's elements.
  AsfStreamInfo* s = StreamSlot(h, number);
  if (!s) {
    h->streams.push_back(AsfStreamInfo{number, WMMEDIATYPE_Script});
    s = &h->streams.back();
  }
  // Zero means no frame time is stated, so an earlier value is kept; the two fields below are
  // overwritten regardless.
  if (timePerFrame > 0) s->timePerFrame = timePerFrame;
  s->dataBitrate = dataBitrate;
  s->maxObjectSize = maxObject;
}

void ParseStreamBitrates(Cursor c, AsfHeader* h) {
  WORD count = c.Read<WORD>();
  for (WORD i = 0; i < count && c.Ok(); ++i) {
    WORD number = c.Read<WORD>() & 0x7F;
    DWORD bitrate = c.Read<DWORD>();
    if (!c.Ok()) break;
    // This rate is kept apart from the dataBitrate of the extended properties. An unknown stream
    // gets a script placeholder, which a later Stream Properties Object retypes.
    if (AsfStreamInfo* s = StreamSlot(h, number)) s->bitrate = bitrate;
    else h->streams.push_back(AsfStreamInfo{number, WMMEDIATYPE_Script, bitrate});
  }
}

void ParseContentDescription(Cursor c, AsfHeader* h) {
  static const char16_t* kNames[] = {u"Title", u"Author", u"Copyright", u"Description", u"Rating"};
  WORD lengths[5];
  // All five lengths stand before the first text, so they are collected before any text is read.
  for (WORD& l : lengths) l = c.Read<WORD>();
  for (int i = 0; i < 5 && c.Ok(); ++i) {
    std::u16string text = c.Text(lengths[i]);
    if (!c.Ok() || text.empty()) continue;
    std::vector<BYTE> value;
    // Back to little-endian bytes, without a terminator; AddAttribute appends it.
    for (char16_t ch : text) {
      value.push_back(static_cast<BYTE>(ch & 0xFF));
      value.push_back(static_cast<BYTE>(ch >> 8));
    }
    AddAttribute(h, 0, kNames[i], WMT_TYPE_STRING, std::move(value));
  }
}

void ParseExtendedContentDescription(Cursor c, AsfHeader* h) {
  WORD count = c.Read<WORD>();
  for (WORD i = 0; i < count && c.Ok(); ++i) {
    std::u16string name = c.Text(c.Read<WORD>());
    WORD stored = c.Read<WORD>();
    std::vector<BYTE> value = c.Bytes(c.Read<WORD>());
    WMT_ATTR_DATATYPE type;
    // A cut entry or unknown type ends this object, while the entries added before it stay.
    if (!c.Ok() || !AttributeType(stored, &type)) break;
    if (type == WMT_TYPE_BOOL) value = NormaliseBool(std::move(value));
    AddAttribute(h, 0, std::move(name), type, std::move(value));
  }
}

// Each record has 12 bytes of fixed fields, then the name, then the data. Unlike the extended
// content description, it names a stream and has a 32-bit data length.
void ParseMetadata(Cursor c, AsfHeader* h) {
  WORD count = c.Read<WORD>();
  for (WORD i = 0; i < count && c.Ok(); ++i) {
    c.Read<WORD>();  // language index
    WORD stream = c.Read<WORD>();
    WORD nameLength = c.Read<WORD>();
    WORD stored = c.Read<WORD>();
    DWORD dataLength = c.Read<DWORD>();
    std::u16string name = c.Text(nameLength);
    std::vector<BYTE> value = c.Bytes(dataLength);
    WMT_ATTR_DATATYPE type;
    if (!c.Ok() || !AttributeType(stored, &type)) break;
    if (type == WMT_TYPE_BOOL) value = NormaliseBool(std::move(value));
    // Skips this entry alone: name and data are already consumed, so the cursor stands at the next
    // record.
    if (value.size() > 0xFFFF) continue;  // attribute lengths are 16-bit
    AddAttribute(h, stream, std::move(name), type, std::move(value));
  }
}

void ParseObjects(Cursor c, AsfHeader* h, int depth);

// The body cursor covers just this object, so a parser given wrong lengths cannot run into the
// next one. Unrecognised GUIDs are passed over.
void ParseObject(const GUID& id, Cursor body, AsfHeader* h, int depth) {
  if (id == kFilePropertiesObject) {
    body.ReadGuid();
    QWORD fileSize = body.Read<QWORD>();
    body.Read<QWORD>();  // creation date
    body.Read<QWORD>();  // packets
    QWORD play = body.Read<QWORD>();
    body.Read<QWORD>();  // send duration
    QWORD preroll = body.Read<QWORD>();
    DWORD flags = body.Read<DWORD>();
    body.Read<DWORD>();
    body.Read<DWORD>();
    DWORD maxBitrate = body.Read<DWORD>();
    if (!body.Ok()) return;
    // Set after the whole run of reads succeeded, so a truncated object leaves these fields
    // untouched.
    h->hasFileProperties = true;
    h->fileSize = fileSize;
    h->playDuration = play;
    h->prerollMs = preroll;
    h->flags = flags;
    h->maxBitrate = maxBitrate;
  } else if (id == kStreamPropertiesObject) {
    ParseStreamProperties(body, h);
  } else if (id == kHeaderExtensionObject) {
    body.Skip(18);
    DWORD size = body.Read<DWORD>();
    // Only a top-level extension is entered, which bounds the recursion at one level however the
    // file nests them. A stated size beyond the body is cut down to what is there.
    if (body.Ok() && depth == 0) ParseObjects(Cursor(body.Here(), std::min<std::size_t>(size, body.Left())), h, 1);
  } else if (id == kExtendedStreamPropertiesObject) {
    ParseExtendedStreamProperties(body, h);
  } else if (id == kStreamBitratePropertiesObject) {
    ParseStreamBitrates(body, h);
  } else if (id == kContentDescriptionObject) {
    ParseContentDescription(body, h);
  } else if (id == kExtendedContentDescriptionObject) {
    ParseExtendedContentDescription(body, h);
  } else if (id == kMetadataObject || id == kMetadataLibraryObject) {
    ParseMetadata(body, h);
  } else if (id == kContentEncryptionObject || id == kExtendedContentEncryptionObject ||
             id == kAdvancedContentEncryptionObject) {
    h->protectedContent = true;
  }
}

void ParseObjects(Cursor c, AsfHeader* h, int depth) {
  while (c.Left() >= kObjectHeader) {
    GUID id = c.ReadGuid();
    QWORD size = c.Read<QWORD>();
    // A size of 24 is an object with an empty body. Anything smaller would wrap the subtraction
    // below.
    if (size < kObjectHeader || size - kObjectHeader > c.Left()) break;  // damaged: stop here
    auto bodySize = static_cast<std::size_t>(size - kObjectHeader);
    ParseObject(id, Cursor(c.Here(), bodySize), h, depth);
    // The parser worked on its own cursor, so this one has to be moved past the body here,
    // whatever the parser consumed.
    c.Skip(bodySize);
  }
}

// Where the Data Object starts when the header objects from byte 30 on are
// whole and lead straight to it; 0 otherwise.
std::size_t HeaderEndBeforeData(const BYTE* data, std::size_t size) {
  std::size_t at = 30;
  while (at + kObjectHeader <= size) {
    if (GuidFromBytes(data + at) == kDataObject) return at;
    QWORD objectSize = 0;
    for (int i = 0; i < 8; ++i) objectSize |= static_cast<QWORD>(data[at + 16 + i]) << (8 * i);
    // at never exceeds size here, so size - at cannot wrap, and the minimum of 24 makes every pass
    // advance. With one 104-byte object at 30, the next is looked for at 134.
    if (objectSize < kObjectHeader || objectSize > size - at) return 0;
    at += static_cast<std::size_t>(objectSize);
  }
  return 0;
}

}  // namespace

const AsfStreamInfo* AsfHeader::Stream(WORD number) const {
  for (const auto& s : streams)
    if (s.number == number) return &s;
  return nullptr;
}

// Success means the signature matched, not that the objects were whole: check hasFileProperties
// before relying on the file properties. The header is reset even when the call fails.
HRESULT ParseAsfHeader(const BYTE* data, std::size_t size, AsfHeader* header) {
  *header = AsfHeader{};
  if (size < 30 || std::memcmp(data, kAsfSignature, 16) != 0) return NS_E_INVALID_DATA;
  Cursor c(data + 30, size - 30);
  ParseObjects(c, header, 0);
  // Done after all objects are read, since a later Stream Properties Object can still change a
  // stream's encrypted flag.
  for (const auto& s : header->streams)
    if (s.encrypted) header->protectedContent = true;
  return S_OK;
}

HRESULT ReadAsfHeader(const std::string& path, AsfHeader* header) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return errno == ENOENT || errno == ENOTDIR ? E_FILE_NOT_FOUND : NS_E_FILE_OPEN_FAILED;
  BYTE head[30];
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head || std::memcmp(head, kAsfSignature, 16) != 0)
    return NS_E_INVALID_DATA;
  QWORD size = 0;
  for (int i = 0; i < 8; ++i) size |= static_cast<QWORD>(head[16 + i]) << (8 * i);
  // The lower bound also matters below: the buffer must hold the 30 bytes already read, and
  // bytes.size() - 30 must not wrap.
  if (size < 30 || size > kMaxHeaderBytes) return NS_E_INVALID_DATA;
  std::vector<BYTE> bytes(static_cast<std::size_t>(size));
  std::memcpy(bytes.data(), head, sizeof head);
  const std::size_t got = std::fread(bytes.data() + 30, 1, bytes.size() - 30, f.get()) + 30;
  if (got != bytes.size()) {
    // A header that claims more than the file holds is whole when its
    // objects run up to the Data Object (only its size is wrong); else the
    // file was cut inside it.
    const std::size_t end = HeaderEndBeforeData(bytes.data(), got);
    if (!end) return NS_E_INVALID_DATA;
    // Drops the Data Object and what follows, so media data is not parsed as header. If the header
    // claims 5000 bytes, the file holds 3000 and the Data Object starts at 800, 800 bytes are
    // parsed.
    bytes.resize(end);
  }
  return ParseAsfHeader(bytes.data(), bytes.size(), header);
}

}  // namespace kolvat::ffmpeg
