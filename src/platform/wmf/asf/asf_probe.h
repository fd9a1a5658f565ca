#pragma once
// Reads an ASF file's header objects directly: the signature, protection,
// the file properties, each stream's number, type, bit rate and declared
// frame duration, and the descriptive attributes with their stored types.
// The demuxer is told nothing of most of this, or loses the types.
#include <string>
#include <vector>

#include "platform/wmf/media_types.h"

namespace kolvat::asf {

struct AsfStreamInfo {
  WORD number = 0;
  GUID majorType{};          // WMMEDIATYPE_*
  DWORD bitrate = 0;         // bits per second (Stream Bitrate Properties), 0 when not stated
  DWORD dataBitrate = 0;     // the Extended Stream Properties' leak rate, 0 when not stated
  LONGLONG timePerFrame = 0;  // 100-ns units, 0 when not stated
  DWORD maxObjectSize = 0;    // bytes of the largest sample, 0 when not stated
  bool encrypted = false;
};

struct AsfAttribute {
  WORD streamNumber = 0;  // 0: the file
  std::u16string name;
  WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
  std::vector<BYTE> value;
};

struct AsfHeader {
  bool protectedContent = false;
  bool hasFileProperties = false;
  QWORD fileSize = 0;
  QWORD playDuration = 0;  // 100-ns units, preroll included
  QWORD prerollMs = 0;
  DWORD flags = 0;         // bit 0 broadcast, bit 1 seekable
  DWORD maxBitrate = 0;
  QWORD dataPackets = 0;   // as the file properties count them, 0 when not known
  DWORD packetSize = 0;    // bytes of every data packet, 0 when they differ
  QWORD headerSize = 0;    // bytes of the Header Object as it states
  std::vector<AsfStreamInfo> streams;  // in header order
  std::vector<AsfAttribute> attributes;

  bool Broadcast() const { return flags & 1; }
  bool Seekable() const { return flags & 2; }
  // Where the data packets the header counts end (bytes from the file's
  // start), 0 when the header does not tell.
  QWORD DataEnd() const {
    constexpr QWORD kDataObjectHeader = 50;
    if (!hasFileProperties || !dataPackets || !packetSize || Broadcast() ||
        dataPackets > (~QWORD{0} - headerSize - kDataObjectHeader) / packetSize)
      return 0;
    return headerSize + kDataObjectHeader + dataPackets * packetSize;
  }
  const AsfStreamInfo* Stream(WORD number) const;
};

// Fails with E_FILE_NOT_FOUND or NS_E_FILE_OPEN_FAILED when the file cannot
// be read, NS_E_INVALID_DATA when it is not ASF or its header is cut short.
// Damaged objects inside a whole header are skipped.
[[nodiscard]] HRESULT ReadAsfHeader(const std::string& path, AsfHeader* header);

// The send time (ms) of the last data packet the header counts, read from
// the packet's own header; NS_E_INVALID_DATA when it cannot be found or read.
[[nodiscard]] HRESULT ReadLastPacketSendTime(const std::string& path, const AsfHeader& header, QWORD* ms);

// Parses header bytes already read (the whole Header Object).
[[nodiscard]] HRESULT ParseAsfHeader(const BYTE* data, std::size_t size, AsfHeader* header);

}  // namespace kolvat::asf
