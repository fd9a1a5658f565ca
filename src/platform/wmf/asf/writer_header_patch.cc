/*
 * Rewrites an ASF file's header after the content is finished and puts the result in place by a
 * rename. PatchAsfHeader reads the header from disk, hands it to PatchHeaderBytes, which works
 * purely in memory, and then writes the new header plus the untouched remainder to a temporary
 * file beside the original. PatchHeaderBytes walks the header's top-level objects and copies them
 * into a new buffer, sending the Header Extension and Codec List through their own rewriters;
 * sizes, counts and durations are set last, once lengths are final. The one piece of shared state
 * is the atomic test hook.
 */
#include "platform/wmf/asf/writer_header_patch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "platform/com/guid.h"
#include "platform/diagnostic_log.h"
#include "platform/files/replace_file.h"
#include "platform/wmf/asf/asf_format.h"
#include "platform/wmf/file_errors.h"

namespace kolvat::asf {
namespace {

// File Properties fields, from the object's start.
constexpr std::size_t kFileSizeAt = kObjectHeader + 16;
// The 24 bytes skipped are three 8-byte fields: file size, creation date and data packet count.
constexpr std::size_t kPlayDurationAt = kFileSizeAt + 24;
constexpr std::size_t kSendDurationAt = kPlayDurationAt + 8;
constexpr std::size_t kPrerollAt = kSendDurationAt + 8;
// After the 8-byte preroll come 16 bytes of flags, smallest and largest packet size, and maximum
// bit rate. A shorter object is rejected, so the later writes at these offsets stay inside it.
constexpr std::size_t kFilePropertiesSize = kPrerollAt + 8 + 16;
// Matches the layout AppendExtendedStreamObject writes: two times (16), two rate triples (24),
// object size and flags (8) put the stream number 48 bytes in.
constexpr std::size_t kExtendedStreamNumberAt = kObjectHeader + 48;
constexpr DWORD kSeekable = 0x2;

std::atomic<BeforeRenameHook> beforeRename{nullptr};

// Reads go through the format's bounds-checked reader: past the end they give 0.
template <class T>
T Get(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Reader(b).At<T>(at);
}

// Stores little-endian, low byte first, so 0x0161 becomes 61 01. Unlike Get it does no bounds
// check and does not grow the vector; the caller must have made room.
template <class T>
void Put(std::vector<std::uint8_t>& b, std::size_t at, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <class T>
void Append(std::vector<std::uint8_t>& b, T v) {
  b.resize(b.size() + sizeof(T));
  Put(b, b.size() - sizeof(T), v);
}

void AppendGuid(std::vector<std::uint8_t>& b, const GUID& g) {
  auto bytes = GuidToBytes(g);
  b.insert(b.end(), bytes.begin(), bytes.end());
}

bool IsObject(const std::vector<std::uint8_t>& b, std::size_t at, const GUID& id) { return Reader(b).GuidAt(at, id); }

// The length is the object header, a 2-byte count and 6 bytes per stream. With a 24-byte header,
// two streams give 24 + 2 + 12 = 38.
std::vector<std::uint8_t> BitrateObject(const std::vector<StreamFacts>& streams) {
  std::vector<std::uint8_t> o;
  AppendGuid(o, kStreamBitratePropertiesObject);
  Append<QWORD>(o, kObjectHeader + 2 + 6 * streams.size());
  Append<WORD>(o, static_cast<WORD>(streams.size()));
  for (const StreamFacts& s : streams) {
    Append<WORD>(o, static_cast<WORD>(s.streamNumber & 0x7F));  // the rest of the flags are reserved
    Append<DWORD>(o, s.bitrate);
  }
  return o;
}

// The fixed size of 64 past the object header must equal the bytes appended below: 48 up to the
// stream number, then 2 + 2 + 8 + 2 + 2. Adding a name or payload extension would mean changing it
// too.
void AppendExtendedStreamObject(std::vector<std::uint8_t>& o, const StreamFacts& s, DWORD prerollMs) {
  const DWORD buffer = s.bufferMs ? s.bufferMs : prerollMs;
  AppendGuid(o, kExtendedStreamPropertiesObject);
  Append<QWORD>(o, kObjectHeader + 64);
  Append<QWORD>(o, 0);  // start and end time: the whole file
  Append<QWORD>(o, 0);
  // The format has a normal and an alternate rate, buffer and fullness triple; both get the same
  // values.
  for (int alternate = 0; alternate < 2; ++alternate) {
    Append<DWORD>(o, s.bitrate);
    Append<DWORD>(o, buffer);
    Append<DWORD>(o, 0);  // initial buffer fullness
  }
  Append<DWORD>(o, s.maxObjectSize);
  Append<DWORD>(o, kSeekable);
  Append<WORD>(o, static_cast<WORD>(s.streamNumber & 0x7F));
  Append<WORD>(o, 0);  // language: none listed
  Append<QWORD>(o, s.timePerFrame);
  Append<WORD>(o, 0);  // no stream names
  Append<WORD>(o, 0);  // no payload extensions
}

// The Header Extension with an Extended Stream Properties Object for each
// stream it has none for; false when it does not parse.
bool ExtendHeaderExtension(const std::vector<std::uint8_t>& in, std::size_t at, std::size_t size,
                           const std::vector<StreamFacts>& streams, DWORD prerollMs, std::vector<std::uint8_t>* out) {
  // The first test keeps the unsigned subtraction from wrapping. The stated data size has to fill
  // the object exactly, since new objects are appended at its end.
  if (size < kExtensionDataAt || Get<DWORD>(in, at + kExtensionSizeAt) != size - kExtensionDataAt) return false;
  // Indexed by the 7-bit stream number, hence 128 slots.
  std::vector<bool> described(128, false);
  for (std::size_t p = at + kExtensionDataAt; p < at + size;) {
    if (at + size - p < kObjectHeader) return false;
    const QWORD n = Get<QWORD>(in, p + 16);
    // A size below the object header could stop the walk from advancing (0 would loop forever).
    // Comparing with the bytes left, rather than adding to p, avoids overflow on a huge size.
    if (n < kObjectHeader || n > at + size - p) return false;
    if (IsObject(in, p, kExtendedStreamPropertiesObject) && n >= kExtendedStreamNumberAt + 2)
      described[Get<WORD>(in, p + kExtendedStreamNumberAt) & 0x7F] = true;
    p += n;
  }
  // Existing objects are copied unchanged, and descriptions for streams not yet marked go after
  // them.
  std::vector<std::uint8_t> o(in.begin() + at, in.begin() + at + size);
  for (const StreamFacts& s : streams)
    if (!described[s.streamNumber & 0x7F]) AppendExtendedStreamObject(o, s, prerollMs);
  // The object now has two stale lengths, its own total and the extension data size; both must
  // follow the appends.
  Put<QWORD>(o, 16, o.size());
  Put<DWORD>(o, kExtensionSizeAt, static_cast<DWORD>(o.size() - kExtensionDataAt));
  *out = std::move(o);
  return true;
}

// The Codec List with the entries' names replaced where `names` has one;
// false when it does not parse. Names are written with their terminating
// zero counted in the length, as the muxer writes them.
bool RenameCodecs(const std::vector<std::uint8_t>& in, std::size_t at, std::size_t size,
                  const std::vector<std::u16string>& names, std::vector<std::uint8_t>* out) {
  // The entry count sits behind a 16-byte reserved GUID, and the entries start right after it.
  constexpr std::size_t kCountAt = kObjectHeader + 16, kEntriesAt = kCountAt + 4;
  if (size < kEntriesAt) return false;
  const std::uint8_t* object = in.data() + at;
  // The reader covers this object alone, so a bad length cannot run on into the next header
  // object.
  Reader r(object, size);
  r.Skip(kCountAt);
  const DWORD count = r.Read<DWORD>();
  std::vector<std::uint8_t> o(object, object + kEntriesAt);
  for (DWORD i = 0; i < count; ++i) {
    const WORD type = r.Read<WORD>();
    const WORD nameLength = r.Read<WORD>();
    const std::uint8_t* name = r.Here();
    r.Skip(2 * std::size_t(nameLength));
    // Description and codec information stay as they are.
    const std::uint8_t* rest = r.Here();
    // The description length counts 16-bit units, while the codec information length on the next
    // line counts bytes.
    r.Skip(2 * std::size_t(r.Read<WORD>()));
    r.Skip(r.Read<WORD>());
    // Checked before the entry's bytes are copied, because the name and rest pointers mean
    // something only if the lengths fitted.
    if (!r.Ok()) return false;
    Append<WORD>(o, type);
    // The limit leaves room for the terminating zero in a 16-bit length: 0xFFFE units give 0xFFFF.
    // A 21-unit name is stored with length 22 and takes 44 bytes.
    if (i < names.size() && !names[i].empty() && names[i].size() < 0xFFFF) {
      Append<WORD>(o, static_cast<WORD>(names[i].size() + 1));
      for (char16_t c : names[i]) Append<WORD>(o, static_cast<WORD>(c));
      Append<WORD>(o, 0);
    } else {
      Append<WORD>(o, nameLength);
      o.insert(o.end(), name, name + 2 * std::size_t(nameLength));
    }
    o.insert(o.end(), rest, r.Here());
  }
  // Bytes after the last counted entry are kept.
  o.insert(o.end(), r.Here(), object + size);
  Put<QWORD>(o, 16, o.size());
  *out = std::move(o);
  return true;
}

// Sets the durations to the content's end, keeping the muxer's relation
// between play and send duration and the preroll.
void SetDurations(std::vector<std::uint8_t>& h, std::size_t fileProps, QWORD contentEnd) {
  // Preroll is stored in milliseconds, durations in 100-ns units. With a 3000 ms preroll and
  // content ending at 100,000,000, play becomes 130,000,000; if it was 150,000,000, a send
  // duration of 120,000,000 drops by the same 20,000,000 to 100,000,000.
  const QWORD preroll = Get<QWORD>(h, fileProps + kPrerollAt) * 10000;
  const QWORD play = Get<QWORD>(h, fileProps + kPlayDurationAt);
  const QWORD send = Get<QWORD>(h, fileProps + kSendDurationAt);
  const QWORD newPlay = contentEnd + preroll;
  // Send duration runs the same span, whatever offset the muxer gave it.
  const std::int64_t shift = static_cast<std::int64_t>(newPlay) - static_cast<std::int64_t>(play);
  // Signed arithmetic lets the shift be negative; the result is held at 0 instead of wrapping to a
  // huge duration.
  const QWORD newSend = static_cast<QWORD>(std::max<std::int64_t>(0, static_cast<std::int64_t>(send) + shift));
  Put<QWORD>(h, fileProps + kPlayDurationAt, newPlay);
  Put<QWORD>(h, fileProps + kSendDurationAt, newSend);
}

// Sole owner of a descriptor, with a negative value meaning none. Copying is disabled because two
// owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int Get() const { return fd; }
  // Gives the caller close's result, since a delayed write error can surface there. The member is
  // reset even on failure so that the destructor does not close the number again.
  int Close() {
    int r = ::close(fd);
    fd = -1;
    return r;
  }
  void Swap(Fd& other) { std::swap(fd, other.fd); }

 private:
  int fd;
};

// The system's own words for the failure go to the diagnostic log.
HRESULT LastError(HRESULT fallback) {
  // Saved first, because later calls may overwrite errno. Callers must likewise come here straight
  // after the failing call.
  const int err = errno;
  const HRESULT hr = HrFromErrno(err, fallback);
  if (diag::Enabled()) diag::Write("header rewrite", std::generic_category().message(err));
  return hr;
}

// Reads at an explicit offset and leaves the descriptor's position alone. Reaching end of file
// before n bytes counts as failure.
bool ReadAll(int fd, std::uint8_t* p, std::size_t n, off_t at) {
  while (n) {
    ssize_t got = ::pread(fd, p, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

// The new header, then everything after the old one.
HRESULT WriteCopy(int from, std::uint64_t restAt, std::uint64_t size, const std::vector<std::uint8_t>& header,
                  int to) {
  if (!WriteAll(to, header.data(), header.size())) return LastError(NS_E_FILE_WRITE);
  // The kernel copies without a trip through this process where it can;
  // where it cannot (other file systems, old kernels), a plain copy goes on
  // from where it stopped.
  std::uint64_t at = restAt;
  while (at < size) {
    loff_t fromAt = static_cast<loff_t>(at);
    // The source offset is passed in, while the null target offset makes the kernel append at the
    // position WriteAll left and advance it, so the plain copy below can carry on.
    const ssize_t n = ::copy_file_range(from, &fromAt, to, nullptr, static_cast<std::size_t>(size - at), 0);
    if (n < 0 && errno == EINTR) continue;
    // These errors would hit a plain copy as well, so they end the rewrite. Others, or a return of
    // 0, fall through to the loop below.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO))
      return LastError(NS_E_FILE_WRITE);
    if (n <= 0) break;
    at += static_cast<std::uint64_t>(n);
  }
  std::vector<std::uint8_t> buffer(at < size ? 1u << 20 : 0);
  while (at < size) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    // ReadAll also fails at end of file, where errno says nothing, so a fixed code is returned.
    if (!ReadAll(from, buffer.data(), n, static_cast<off_t>(at))) return NS_E_FILE_WRITE;
    if (!WriteAll(to, buffer.data(), n)) return LastError(NS_E_FILE_WRITE);
    at += n;
  }
  // The data must reach the disk before the rename, or a crash could leave the original name on an
  // incomplete file.
  if (::fsync(to) != 0) return LastError(NS_E_FILE_WRITE);
  return S_OK;
}

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable. Failure is ignored, as the new file is already in place by
// then.
void SyncFolder(const std::string& path) {
  Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
}

// Gives the file without a name that `fd` holds a name beside `path`.
HRESULT LinkAnonymous(int fd, const std::string& path, std::string* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    // linkat does not replace an existing file, so a taken name just moves on to the next number.
    // Following the /proc link is what reaches the open file.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) == 0) return S_OK;
    if (errno != EEXIST) break;
  }
  // Cleared so that the caller's cleanup does not unlink a file this call did not create.
  name->clear();
  return LastError(NS_E_FILE_WRITE);
}

}  // namespace

HRESULT PatchHeaderBytes(const std::vector<std::uint8_t>& header, std::uint64_t fileSize, const HeaderFacts& facts,
                         std::vector<std::uint8_t>* out) {
  if (header.size() < kHeaderPrefix || !IsObject(header, 0, kHeaderObject) ||
      Get<QWORD>(header, 16) != header.size())
    return NS_E_INVALID_DATA;
  std::vector<StreamFacts> streams = facts.streams;
  // Puts the bit rate records and added stream descriptions in stream number order, whatever order
  // the facts came in.
  std::sort(streams.begin(), streams.end(),
            [](const StreamFacts& a, const StreamFacts& b) { return a.streamNumber < b.streamNumber; });
  std::vector<std::uint8_t> h(header.begin(), header.begin() + kHeaderPrefix);
  std::size_t fileProps = 0, afterStreams = 0;
  DWORD objects = 0;
  DWORD prerollMs = 0;
  // A first pass just for the preroll, because the Header Extension that needs it may come before
  // File Properties. Malformed objects merely end it; the second pass reports them.
  for (std::size_t at = kHeaderPrefix; at + kFilePropertiesSize <= header.size();) {
    const QWORD size = Get<QWORD>(header, at + 16);
    if (IsObject(header, at, kFilePropertiesObject) && size >= kFilePropertiesSize) {
      prerollMs = static_cast<DWORD>(std::min<QWORD>(Get<QWORD>(header, at + kPrerollAt), 0xFFFFFFFFu));
      break;
    }
    if (size < kObjectHeader || size > header.size() - at) break;
    at += size;
  }
  for (std::size_t at = kHeaderPrefix; at < header.size();) {
    if (header.size() - at < kObjectHeader) return NS_E_INVALID_DATA;
    const GUID id = Reader(header).GuidAt(at);
    const QWORD size = Get<QWORD>(header, at + 16);
    if (size < kObjectHeader || size > header.size() - at) return NS_E_INVALID_DATA;
    // A stated set of bit rates replaces any the file had.
    if (id != kStreamBitratePropertiesObject || streams.empty()) {
      if (id == kFilePropertiesObject) {
        if (size < kFilePropertiesSize) return NS_E_INVALID_DATA;
        // An offset into the new buffer, not the old header, since earlier objects may have
        // changed length. 0 can mean "not found" because the prefix comes first.
        fileProps = h.size();
      }
      std::vector<std::uint8_t> rewritten;
      if (id == kHeaderExtensionObject && !streams.empty()) {
        if (!ExtendHeaderExtension(header, at, size, streams, prerollMs, &rewritten)) return NS_E_INVALID_DATA;
        h.insert(h.end(), rewritten.begin(), rewritten.end());
      } else if (id == kCodecListObject && !facts.codecNames.empty()) {
        if (!RenameCodecs(header, at, size, facts.codecNames, &rewritten)) return NS_E_INVALID_DATA;
        h.insert(h.end(), rewritten.begin(), rewritten.end());
      } else {
        h.insert(h.end(), header.begin() + at, header.begin() + at + size);
      }
      if (id == kStreamPropertiesObject) afterStreams = h.size();
      ++objects;
    }
    at += size;
  }
  if (!fileProps) return NS_E_INVALID_DATA;
  if (!streams.empty()) {
    std::vector<std::uint8_t> o = BitrateObject(streams);
    // Goes after the last Stream Properties Object, or at the end if there is none.
    const std::size_t where = afterStreams ? afterStreams : h.size();
    h.insert(h.begin() + where, o.begin(), o.end());
    // An insertion at or before File Properties moves it: inserting 38 bytes at 500 turns an
    // offset of 620 into 658.
    if (fileProps >= where) fileProps += o.size();
    ++objects;
  }
  Put<QWORD>(h, 16, h.size());
  Put<DWORD>(h, 24, objects);
  // Swaps the old header's length for the new one: 1,000,000 - 5,000 + 5,200 = 1,000,200.
  Put<QWORD>(h, fileProps + kFileSizeAt, fileSize - header.size() + h.size());
  if (facts.contentEnd) SetDurations(h, fileProps, facts.contentEnd);
  *out = std::move(h);
  return S_OK;
}

HRESULT PatchAsfHeader(const std::string& name, const HeaderFacts& facts) {
  try {
    // Through a symbolic link, the file it leads to is the one rewritten.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
    if (!resolved) return LastError(NS_E_FILE_OPEN_FAILED);
    const std::string path = resolved.get();
    Fd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) return LastError(NS_E_FILE_OPEN_FAILED);
    struct stat st {};
    if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return NS_E_FILE_OPEN_FAILED;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::vector<std::uint8_t> header(kHeaderPrefix);
    if (size < kHeaderPrefix || !ReadAll(in.Get(), header.data(), header.size(), 0)) return NS_E_INVALID_DATA;
    const QWORD headerSize = Get<QWORD>(header, 16);
    // Bounds the size before it is used to allocate, and keeps the subtraction in the next read
    // from wrapping.
    if (headerSize < kHeaderPrefix || headerSize > size || headerSize > kMaxHeaderBytes) return NS_E_INVALID_DATA;
    header.resize(static_cast<std::size_t>(headerSize));
    if (!ReadAll(in.Get(), header.data() + kHeaderPrefix, header.size() - kHeaderPrefix, kHeaderPrefix))
      return NS_E_INVALID_DATA;
    std::vector<std::uint8_t> patched;
    HRESULT hr = PatchHeaderBytes(header, size, facts, &patched);
    if (FAILED(hr)) return hr;
    // Nothing changed, so the file is not copied or replaced.
    if (patched == header) return S_OK;

    // The copy is made as a file without a name where the file system can
    // (so that a process killed while copying, by a file-size limit say,
    // leaves nothing behind), and named only once whole, for the rename.
    std::string temp;
    // Opened in the target's own folder because neither linkat nor rename can cross file systems.
    Fd out(::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    const bool anonymous = out.Get() >= 0;
    if (!anonymous) {
      // mkstemp fills in the X's in place, so temp then holds the real name.
      temp = path + ".XXXXXX";
      Fd named(::mkstemp(temp.data()));
      if (named.Get() < 0) return LastError(NS_E_FILE_WRITE);
      out.Swap(named);
    }
    hr = ::fchmod(out.Get(), st.st_mode & 07777) == 0 ? S_OK : LastError(NS_E_FILE_WRITE);
    if (SUCCEEDED(hr)) hr = WriteCopy(in.Get(), headerSize, size, patched, out.Get());
    // Must come before Close, as the link is made through the open descriptor.
    if (SUCCEEDED(hr) && anonymous) hr = LinkAnonymous(out.Get(), path, &temp);
    if (SUCCEEDED(hr) && out.Close() != 0) hr = LastError(NS_E_FILE_WRITE);
    if (SUCCEEDED(hr))
      if (BeforeRenameHook hook = beforeRename.load()) hr = hook(temp);
    if (SUCCEEDED(hr) && ::rename(temp.c_str(), path.c_str()) != 0) hr = LastError(NS_E_FILE_WRITE);
    if (FAILED(hr)) {
      // Still empty if an anonymous file was not linked; that one disappears when its descriptor
      // closes.
      if (!temp.empty()) ::unlink(temp.c_str());
      return hr;
    }
    SyncFolder(path);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Null removes the hook. A rewrite picks up whatever is stored when it reaches the rename step.
void SetBeforeRenameHookForTesting(BeforeRenameHook hook) { beforeRename.store(hook); }

}  // namespace kolvat::asf
