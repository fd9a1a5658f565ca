/*
 * Turns the objects of an ASF header into an AsfHeader: streams, attributes, file properties and a
 * protection flag. ReadAsfHeader loads the header's bytes and passes them to ParseAsfHeader, which
 * walks the objects, picks a parser by GUID and descends one level into the Header Extension. Each
 * parser gets its own cursor, by value and limited to its object's body, so a wrong length inside
 * one object cannot shift the walk to the next. Facts about a stream arrive from several objects
 * in varying order and are merged by stream number. ReadLastPacketSendTime works apart from this:
 * it takes a filled header and opens the file again at the last packet.
 */
#include "platform/wmf/asf/asf_probe.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/wmf/asf/asf_format.h"

namespace kolvat::asf {

namespace {

using Cursor = Reader;

// The pointer leads into h->streams, so adding a stream may invalidate it; look the slot up again
// after any call that can add one.
AsfStreamInfo* StreamSlot(AsfHeader* h, WORD number) {
  for (auto& s : h->streams)
    if (s.number == number) return &s;
  return nullptr;
}

// Stream number and exact name together form the key; a repeated key keeps its place in the list
// and takes the new type and value.
void AddAttribute(AsfHeader* h, WORD stream, std::u16string name, WMT_ATTR_DATATYPE type, std::vector<BYTE> value) {
  if (name.empty()) return;
  if (type == WMT_TYPE_STRING) {
    // Keep strings NUL-terminated whatever was stored.
    if (value.size() % 2) value.pop_back();
    // The size test comes first so that the indexing stays in range. An empty value becomes two
    // zero bytes, an empty string; five stored bytes are cut to four and then terminated if
    // needed.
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
  // The stored code is the index into kTypes, so the table's order is the mapping: 0 is a string,
  // 6 a GUID.
  if (stored > 6) return false;
  static constexpr WMT_ATTR_DATATYPE kTypes[] = {WMT_TYPE_STRING, WMT_TYPE_BINARY, WMT_TYPE_BOOL, WMT_TYPE_DWORD,
                                                 WMT_TYPE_QWORD,  WMT_TYPE_WORD,   WMT_TYPE_GUID};
  *type = kTypes[stored];
  return true;
}

// BOOL is 4 bytes here whatever width the object stored it in.
std::vector<BYTE> NormaliseBool(std::vector<BYTE> v) {
  // Any nonzero byte means true, so 01 00 and 01 00 00 00 both give 01 00 00 00; an empty value
  // gives false.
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
  // One check covers the reads above, since a failed reader stays failed; a truncated object adds
  // no stream.
  if (!c.Ok()) return;
  AsfStreamInfo s;
  // The low seven bits are the number and the top bit marks encryption: 0x8002 is stream 2,
  // encrypted.
  s.number = flags & 0x7F;
  s.encrypted = (flags & 0x8000) != 0;
  if (type == kAudioStream) s.majorType = WMMEDIATYPE_Audio;
  else if (type == kVideoStream || type == kJfifStream) s.majorType = WMMEDIATYPE_Video;
  else if (type == kDegradableJpegStream) s.majorType = WMMEDIATYPE_Image;
  else if (type == kFileTransferStream) s.majorType = WMMEDIATYPE_FileTransfer;
  else if (type == kBinaryStream) {
    // A missing or cut major type leaves a zero GUID, which falls through to script.
    GUID major = typeLength >= 16 ? c.ReadGuid() : GUID{};
    s.majorType = major == kBinaryAudio ? WMMEDIATYPE_Audio : WMMEDIATYPE_Script;
  } else s.majorType = WMMEDIATYPE_Script;
  // An earlier object may have created this entry, so only type and encryption are replaced; bit
  // rates and frame duration already gathered survive.
  if (AsfStreamInfo* old = StreamSlot(h, s.number)) {
    old->majorType = s.majorType;
    old->encrypted = s.encrypted;
  } else {
    h->streams.push_back(s);
  }
}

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
    c.Skip(c.Read<WORD>());
  }
  for (WORD i = 0; i < extensions && c.Ok(); ++i) {
    c.Skip(18);
    c.Skip(c.Read<DWORD>());
  }
  // An embedded Stream Properties Object may follow.
  if (c.Ok() && c.Left() >= kObjectHeader) {
    GUID id = c.ReadGuid();
    QWORD size = c.Read<QWORD>();
    if (id == kStreamPropertiesObject && size >= kObjectHeader && size - kObjectHeader <= c.Left())
      ParseStreamProperties(Cursor(c.Here(), static_cast<std::size_t>(size - kObjectHeader)), h);
  }
  // Looked up only now because the embedded object above may have added a stream and moved the
  // vector. The fixed fields are stored even if the name or extension lists ran past the end.
  // Without an entry, a script placeholder holds them until a Stream Properties Object gives the
  // type.
  AsfStreamInfo* s = StreamSlot(h, number);
  if (!s) {
    h->streams.push_back(AsfStreamInfo{number, WMMEDIATYPE_Script});
    s = &h->streams.back();
  }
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
    if (AsfStreamInfo* s = StreamSlot(h, number)) s->bitrate = bitrate;
    else h->streams.push_back(AsfStreamInfo{number, WMMEDIATYPE_Script, bitrate});
  }
}

void ParseContentDescription(Cursor c, AsfHeader* h) {
  static const char16_t* kNames[] = {u"Title", u"Author", u"Copyright", u"Description", u"Rating"};
  WORD lengths[5];
  for (WORD& l : lengths) l = c.Read<WORD>();
  for (int i = 0; i < 5 && c.Ok(); ++i) {
    std::u16string text = c.Text(lengths[i]);
    // Text has moved past the whole field even when it is empty, so the next one still starts in
    // the right place.
    if (!c.Ok() || text.empty()) continue;
    std::vector<BYTE> value;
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
    // An unknown type or a cut record ends the list, but the attributes added before it stay.
    if (!c.Ok() || !AttributeType(stored, &type)) break;
    if (type == WMT_TYPE_BOOL) value = NormaliseBool(std::move(value));
    AddAttribute(h, 0, std::move(name), type, std::move(value));
  }
}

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
    // Skipped rather than ending the loop: the value's bytes are already consumed, so the next
    // record is in place.
    if (value.size() > 0xFFFF) continue;  // attribute lengths are 16-bit
    AddAttribute(h, stream, std::move(name), type, std::move(value));
  }
}

void ParseObjects(Cursor c, AsfHeader* h, int depth);

void ParseObject(const GUID& id, Cursor body, AsfHeader* h, int depth) {
  if (id == kFilePropertiesObject) {
    body.ReadGuid();
    QWORD fileSize = body.Read<QWORD>();
    body.Read<QWORD>();  // creation date
    QWORD packets = body.Read<QWORD>();
    QWORD play = body.Read<QWORD>();
    body.Read<QWORD>();  // send duration
    QWORD preroll = body.Read<QWORD>();
    DWORD flags = body.Read<DWORD>();
    DWORD minPacket = body.Read<DWORD>();
    DWORD maxPacket = body.Read<DWORD>();
    DWORD maxBitrate = body.Read<DWORD>();
    // Everything is read into locals first, so a truncated object leaves the header's fields
    // unchanged.
    if (!body.Ok()) return;
    h->hasFileProperties = true;
    h->fileSize = fileSize;
    h->playDuration = play;
    h->prerollMs = preroll;
    h->flags = flags;
    h->maxBitrate = maxBitrate;
    h->dataPackets = packets;
    // A 0 here also makes DataEnd return 0, since packet positions cannot be computed from the
    // count alone.
    h->packetSize = minPacket == maxPacket ? minPacket : 0;
  } else if (id == kStreamPropertiesObject) {
    ParseStreamProperties(body, h);
  } else if (id == kHeaderExtensionObject) {
    body.Skip(18);
    DWORD size = body.Read<DWORD>();
    // An overstated size is cut to the bytes present. The depth test ignores an extension inside
    // an extension, which bounds the recursion.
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
    // The minimum of 24 makes each step advance, and subtracting before comparing keeps a huge
    // 64-bit size from wrapping.
    if (size < kObjectHeader || size - kObjectHeader > c.Left()) break;  // damaged: stop here
    auto bodySize = static_cast<std::size_t>(size - kObjectHeader);
    ParseObject(id, Cursor(c.Here(), bodySize), h, depth);
    c.Skip(bodySize);
  }
}

// Where the Data Object starts when the header objects from byte 30 on are
// whole and lead straight to it; 0 otherwise.
std::size_t HeaderEndBeforeData(const BYTE* data, std::size_t size) {
  const Reader r(data, size);
  std::size_t at = kHeaderPrefix;
  while (at + kObjectHeader <= size) {
    if (r.GuidAt(at, kDataObject)) return at;
    const QWORD objectSize = r.At<QWORD>(at + 16);
    if (objectSize < kObjectHeader || objectSize > size - at) return 0;
    at += static_cast<std::size_t>(objectSize);
  }
  // 0 cannot be mistaken for a position, because the search starts at byte 30.
  return 0;
}

}  // namespace

const AsfStreamInfo* AsfHeader::Stream(WORD number) const {
  for (const auto& s : streams)
    if (s.number == number) return &s;
  return nullptr;
}

HRESULT ParseAsfHeader(const BYTE* data, std::size_t size, AsfHeader* header) {
  *header = AsfHeader{};
  if (size < kHeaderPrefix || !HasSignature(data, size)) return NS_E_INVALID_DATA;
  Cursor c(data + kHeaderPrefix, size - kHeaderPrefix);
  header->headerSize = Reader(data, size).At<QWORD>(16);
  ParseObjects(c, header, 0);
  // One encrypted stream marks the whole file as protected, even without an encryption object.
  // This waits for the full walk because a later object can overwrite a stream's flag.
  for (const auto& s : header->streams)
    if (s.encrypted) header->protectedContent = true;
  return S_OK;
}

HRESULT ReadLastPacketSendTime(const std::string& path, const AsfHeader& header, QWORD* ms) {
  *ms = 0;
  const QWORD end = header.DataEnd();
  if (!end || header.packetSize < 16) return NS_E_INVALID_DATA;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  BYTE head[32];
  // fseek takes a long, so an offset beyond LONG_MAX is refused before the cast.
  if (!f || end - header.packetSize > static_cast<QWORD>(LONG_MAX) ||
      std::fseek(f.get(), static_cast<long>(end - header.packetSize), SEEK_SET) != 0 ||
      std::fread(head, 1, sizeof head, f.get()) != sizeof head)
    return NS_E_INVALID_DATA;
  // Error correction data (when flagged), the length type and property
  // flags, three fields of the sizes those give, then the send time.
  std::size_t at = 0;
  // The low four bits give the length of the data after this byte: 0x82 puts the next field at 3.
  // Without the top bit, this byte already holds the length types.
  if (head[0] & 0x80) {
    if (head[0] & 0x60) return NS_E_INVALID_DATA;  // an error correction type that is not stated
    at = 1 + (head[0] & 0x0F);
  }
  if (at + 2 > sizeof head) return NS_E_INVALID_DATA;
  const BYTE lengthTypes = head[at];
  at += 2;
  auto fieldSize = [](int code) -> std::size_t { return code == 3 ? 4 : static_cast<std::size_t>(code); };
  // Codes 0 to 3 stand for 0, 1, 2 and 4 bytes. With 0x08 only the last field is present, one byte
  // long, so after 0x82 the send time lies at 3 + 2 + 1 = 6.
  at += fieldSize((lengthTypes >> 5) & 3) + fieldSize((lengthTypes >> 1) & 3) + fieldSize((lengthTypes >> 3) & 3);
  // The longest layout, 16 + 2 + 12 = 30, would end at 34, past the 32 bytes read.
  if (at + 4 > sizeof head) return NS_E_INVALID_DATA;
  *ms = Reader(head, sizeof head).At<DWORD>(at);
  return S_OK;
}

HRESULT ReadAsfHeader(const std::string& path, AsfHeader* header) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return errno == ENOENT || errno == ENOTDIR ? E_FILE_NOT_FOUND : NS_E_FILE_OPEN_FAILED;
  BYTE head[kHeaderPrefix];
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head || !HasSignature(head, sizeof head))
    return NS_E_INVALID_DATA;
  const QWORD size = Reader(head, sizeof head).At<QWORD>(16);
  // The size comes from the file and decides the allocation, so it is capped first; the lower
  // bound keeps the copy and the subtraction below in range.
  if (size < kHeaderPrefix || size > kMaxHeaderBytes) return NS_E_INVALID_DATA;
  std::vector<BYTE> bytes(static_cast<std::size_t>(size));
  std::memcpy(bytes.data(), head, sizeof head);
  const std::size_t got =
      std::fread(bytes.data() + kHeaderPrefix, 1, bytes.size() - kHeaderPrefix, f.get()) + kHeaderPrefix;
  if (got != bytes.size()) {
    // A header that claims more than the file holds is whole when its
    // objects run up to the Data Object (only its size is wrong); else the
    // file was cut inside it.
    const std::size_t end = HeaderEndBeforeData(bytes.data(), got);
    // Only the bytes actually read were searched; the rest of the buffer is zero filling and is
    // cut off before parsing.
    if (!end) return NS_E_INVALID_DATA;
    bytes.resize(end);
  }
  return ParseAsfHeader(bytes.data(), bytes.size(), header);
}

}  // namespace kolvat::asf
