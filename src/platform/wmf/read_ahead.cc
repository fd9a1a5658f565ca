// Sequential reading of decoded video, decoded ahead on worker threads.
//
// After a positioning, the first sample comes from the reader underneath on
// the caller's thread; when a second one is asked for, the read looks
// sequential and the workers start. A scout reader walks the stream's
// compressed samples and cuts it into groups at key frames (each group at
// least kMinGroupSamples long); group 0 runs on from where the caller's
// reader is, on the caller's thread, and group g >= 1 holds the samples
// whose times lie in [bound g, bound g+1), decoded by a worker whose reader
// is positioned at bound g. A reader positioned at a time gives what a read
// from the start gives from that time on, so the groups joined are the
// sequential read. At most workers + 1 groups are in flight, each holding
// a bounded number of pictures, so memory does not grow with the file.
#include "platform/wmf/read_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wmf/media_props.h"
#include "platform/wmf/media_type_builders.h"
#include "platform/wmf/media_types.h"
#include "platform/threads.h"

namespace kolvat {

namespace {

// Samples a worker's group holds at least before the next key frame may end it:
// a seek and a decoder restart per few pictures would eat the gain.
constexpr int kMinGroupSamples = 24;
// What the pictures held ahead may take in all, and the bounds on each group.
constexpr std::size_t kAheadBytes = std::size_t{256} << 20;
constexpr std::size_t kMinHeld = 8, kMaxHeld = 1024;
// Pictures of streams that reorder come out up to a few frames away from
// their packets' order: a sample belongs to a group only once the scout
// has walked this far past it without meeting the group's end.
constexpr LONGLONG kReorderMargin = 10000000;  // 1 s
// Failures in a row after which a worker's group counts as ended.
constexpr int kMaxFailures = 64;
// Groups past the caller's own that the scout must find before any worker
// starts: a worker's start (a reader opened, positioned, its decoder's
// pictures allocated) costs about what decoding a short group does, so a
// read of one or two groups goes faster on the caller's thread alone.
constexpr std::size_t kGroupsToStart = 2;

struct Item {
  ComPtr<INSSBuffer> buffer;
  QWORD time = 0, duration = 0;
  DWORD flags = 0, output = 0;
  WORD stream = 0;
  HRESULT result = S_OK;
};

// A first-in first-out of fixed capacity, allocated once per start.
class ItemRing {
 public:
  void Allocate(std::size_t capacity) {
    if (items.size() != capacity) items = std::vector<Item>(capacity);
    Clear();
  }
  void Clear() {
    for (; count; --count, head = (head + 1) % items.size()) items[head] = Item();
    head = 0;
  }
  bool Empty() const { return count == 0; }
  bool Full() const { return count == items.size(); }
  Item& Front() { return items[head]; }
  void Push(Item item) {
    items[(head + count) % items.size()] = std::move(item);
    ++count;
  }
  Item Pop() {
    Item item = std::move(items[head]);
    head = (head + 1) % items.size();
    --count;
    return item;
  }

 private:
  std::vector<Item> items;
  std::size_t head = 0, count = 0;
};

struct Group {
  long long index = -1;
  ItemRing items;
  bool done = false;
  bool endOfStream = false;  // the read ends with this group
};

// What a worker's reader must be set to, to decode as the caller's does.
struct Settings {
  std::uint64_t version = 0;
  std::vector<WORD> numbers;
  std::vector<WMT_STREAM_SELECTION> selections;
  std::vector<MediaTypeBuffer> outputs;
};

HRESULT Apply(IWMSyncReader* reader, const Settings& s, WORD stream, bool compressed) {
  if (!s.numbers.empty()) {
    if (HRESULT hr = reader->SetStreamsSelected(static_cast<WORD>(s.numbers.size()), s.numbers.data(),
                                                s.selections.data());
        FAILED(hr))
      return hr;
  }
  for (DWORD i = 0; i < s.outputs.size(); ++i) {
    ComPtr<IWMOutputMediaProps> props;
    if (HRESULT hr = reader->GetOutputProps(i, props.Put()); FAILED(hr)) return hr;
    if (HRESULT hr = props->SetMediaType(s.outputs[i].Get()); FAILED(hr)) return hr;
    if (HRESULT hr = reader->SetOutputProps(i, props.Get()); FAILED(hr)) return hr;
  }
  return reader->SetReadStreamSamples(stream, compressed ? TRUE : FALSE);
}

// The workers, the scout and what they share. Made when a file is first
// read ahead; its readers stay open (and are positioned anew) until the
// file is closed or the thread count changes.
class Ahead {
 public:
  Ahead(SyncReaderFactory make, std::u16string path, IWMSyncReader* beside, DWORD workers)
      : make(make), path(std::move(path)), beside(beside), workerCount(workers) {}
  ~Ahead() {
    {
      std::lock_guard lock(m);
      quit = true;
      ++generation;
      for (Group& g : groups) g.items.Clear();
    }
    workCv.notify_all();
    takeCv.notify_all();
    // The scout first: it alone starts workers.
    if (scout.joinable()) scout.join();
    for (std::thread& t : threads) t.join();
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  // Starts the scout, which opens its reader on its own thread (readers
  // opened beside the caller's read what its open learned); workers start
  // as it finds groups for them. False when no thread can be had.
  bool Open() {
    applied.assign(workerCount + 1, 0);
    groups = std::vector<Group>(workerCount + 1);
    threads.reserve(workerCount);
    try {
      scout = std::thread([this] { Main(0); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // A new sequential read of `stream` whose caller's reader has handed out
  // samples up to `from`; what was in flight is forgotten.
  void Start(const Settings& s, WORD stream, LONGLONG from, std::size_t pictureBytes) {
    {
      std::lock_guard lock(m);
      ++generation;
      if (s.version != settings.version) settings = s;
      readStream = stream;
      scoutFrom = from;
      bounds.clear();
      boundsDone = false;
      scoutReached = -1;
      callerReached = from;
      nextAssign = 1;
      current = 1;
      const std::size_t perGroup = kAheadBytes / (groups.size() * std::max<std::size_t>(pictureBytes, 1));
      const std::size_t held = std::clamp(perGroup, kMinHeld, kMaxHeld);
      for (Group& g : groups) {
        g.items.Allocate(held);
        g.index = -1;
        g.done = g.endOfStream = false;
      }
      running = true;
    }
    workCv.notify_all();
  }

  void Stop() {
    std::lock_guard lock(m);
    if (!running) return;
    running = false;
    ++generation;
    for (Group& g : groups) g.items.Clear();
  }

  // Whether the caller's own sample at `time` belongs to group 1 (the
  // workers then give it); if not, the caller hands it out, and no group
  // will start at or before it. Never waits: the caller reads on alone
  // until the scout has found groups enough.
  bool GroupsReached(LONGLONG time) {
    std::lock_guard lock(m);
    if (!bounds.empty() && time >= bounds.front()) return true;
    callerReached = std::max(callerReached, time);
    return false;
  }
  // Whether the read stays on the caller's thread to its end.
  bool Alone() {
    std::lock_guard lock(m);
    return scoutFailed || (boundsDone && bounds.empty());
  }

  enum class Next { Sample, End, Broken };

  // The next sample of groups 1 on; End at the end of the read, Broken when
  // a worker could not be had (the caller then reads on alone).
  Next Take(Item* item) {
    std::unique_lock lock(m);
    for (;;) {
      Group& g = groups[Slot(current)];
      takeCv.wait(lock, [&] {
        return !running || broken || (g.index == current && (!g.items.Empty() || g.done)) || NoGroup(current);
      });
      if (broken) return Next::Broken;
      if (!running || NoGroup(current)) return Next::End;
      if (!g.items.Empty()) {
        const bool wasFull = g.items.Full();
        *item = g.items.Pop();
        if (wasFull) {
          lock.unlock();
          workCv.notify_all();
        }
        return Next::Sample;
      }
      if (g.endOfStream) return Next::End;
      ++current;
      workCv.notify_all();
    }
  }

  // The time of the next sample Take would give; false when there is none
  // (or none can be known: no worker could be had).
  bool PeekTime(QWORD* time) {
    std::unique_lock lock(m);
    for (;;) {
      Group& g = groups[Slot(current)];
      takeCv.wait(lock, [&] {
        return !running || broken || (g.index == current && (!g.items.Empty() || g.done)) || NoGroup(current);
      });
      if (!running || broken || NoGroup(current)) return false;
      if (!g.items.Empty()) {
        *time = g.items.Front().time;
        return true;
      }
      if (g.endOfStream) return false;
      ++current;
      workCv.notify_all();
    }
  }

 private:
  std::size_t Slot(long long index) const { return static_cast<std::size_t>(index) % groups.size(); }
  // Group `index` will never be: the scout found no key frame to start it.
  bool NoGroup(long long index) const {
    return boundsDone && static_cast<std::size_t>(index - 1) >= bounds.size();
  }
  bool Assignable() const {
    return running && static_cast<std::size_t>(nextAssign - 1) < bounds.size() &&
           nextAssign < current + static_cast<long long>(groups.size());
  }
  // Whether the scout knows if a sample at `time` lies past the end of group `index`.
  bool EndKnown(long long index, LONGLONG time) const {
    return bounds.size() > static_cast<std::size_t>(index) || boundsDone || scoutReached > time + kReorderMargin;
  }

  // The scout's and each worker's reader opens on its own thread while the
  // caller's reader reads on: opened beside it, it takes only what the
  // caller's reader learned at its own open, which stays as it is until the
  // file is closed (and Close first ends every thread here).
  void Main(DWORD i) {
    ComPtr<IWMSyncReader> reader;
    bool ok = SUCCEEDED(make(reader.Put())) && reader;
    if (ok) {
      ComPtr<IWMSyncReaderBeside> open;
      ok = SUCCEEDED(reader.As(&open)) ? SUCCEEDED(open->OpenBeside(path.c_str(), beside))
                                         : SUCCEEDED(reader->Open(path.c_str()));
    }
    if (!ok) {
      // Without its reader the scout finds no group, and the read stays
      // the caller's; a worker's groups cannot be read at all.
      std::lock_guard lock(m);
      if (i == 0) scoutFailed = true;
      else broken = true;
      takeCv.notify_all();
      return;
    }
    if (i == 0) Scout(reader.Get());
    else Work(i, reader.Get());
    reader->Close();
  }

  // One more worker while there are groups found that no worker has; under
  // the lock, from the scout. A read whose workers cannot be had goes on
  // on the caller's thread.
  void StartWorkers() {
    while (threads.size() < workerCount && threads.size() < bounds.size()) {
      const DWORD i = static_cast<DWORD>(threads.size()) + 1;
      try {
        threads.emplace_back([this, i] { Main(i); });
      } catch (const std::system_error&) {
        if (threads.empty()) broken = true;
        takeCv.notify_all();
        return;
      }
    }
  }

  // Brings the reader to the settings of the read; false when it cannot be.
  bool Prepare(DWORD i, IWMSyncReader* reader, std::unique_lock<std::mutex>& lock, WORD* stream) {
    *stream = readStream;
    if (applied[i] == settings.version) return true;
    Settings s = settings;
    lock.unlock();
    const bool ok = SUCCEEDED(Apply(reader, s, *stream, i == 0));
    lock.lock();
    applied[i] = ok ? s.version : 0;
    return ok;
  }

  void Scout(IWMSyncReader* reader) {
    std::unique_lock lock(m);
    std::uint64_t done = 0;
    for (;;) {
      workCv.wait(lock, [&] { return quit || (running && generation != done); });
      if (quit) return;
      const std::uint64_t gen = done = generation;
      WORD stream = 0;
      const bool prepared = Prepare(0, reader, lock, &stream);
      const LONGLONG from = scoutFrom;
      lock.unlock();
      const bool positioned =
          prepared && SUCCEEDED(reader->SetRange(static_cast<QWORD>(std::max<LONGLONG>(from, 0)), 0));
      LONGLONG last = from;
      int since = 0, failures = 0;
      bool first = true;
      found.clear();
      for (;;) {
        ComPtr<INSSBuffer> sample;
        QWORD time = 0, duration = 0;
        DWORD flags = 0, output = 0;
        WORD number = 0;
        const HRESULT hr =
            positioned ? reader->GetNextSample(stream, sample.Put(), &time, &duration, &flags, &output, &number)
                       : NS_E_NO_MORE_SAMPLES;
        sample.Reset();
        if (FAILED(hr) && hr != NS_E_NO_MORE_SAMPLES && ++failures < kMaxFailures) continue;
        const auto t = static_cast<LONGLONG>(time);
        const bool cut =
            SUCCEEDED(hr) && t > last && (flags & WM_SF_CLEANPOINT) && (first || since >= kMinGroupSamples);
        if (SUCCEEDED(hr)) {
          failures = 0;
          if (t > last || !first) ++since;
        }
        lock.lock();
        if (generation != gen || quit) break;
        if (FAILED(hr)) {
          boundsDone = true;
          takeCv.notify_all();
          workCv.notify_all();
          break;
        }
        scoutReached = std::max(scoutReached, t);
        if (cut && bounds.empty()) {
          last = t;
          since = 0;
          first = false;
          // Only groups the caller has not reached count; once there are
          // enough, they are published together and the workers start.
          found.push_back(t);
          found.erase(found.begin(), std::upper_bound(found.begin(), found.end(), callerReached));
          if (found.size() >= kGroupsToStart) {
            bounds = found;
            StartWorkers();
            workCv.notify_all();
          }
        } else if (cut) {
          // Room for one more group than may be in flight.
          workCv.wait(lock, [&] {
            return quit || generation != gen ||
                   bounds.size() < static_cast<std::size_t>(current) + groups.size();
          });
          if (quit || generation != gen) break;
          bounds.push_back(t);
          last = t;
          since = 0;
          first = false;
          StartWorkers();
          workCv.notify_all();
        }
        takeCv.notify_all();
        lock.unlock();
      }
      // Leaves holding the lock.
    }
  }

  void Work(DWORD i, IWMSyncReader* reader) {
    std::unique_lock lock(m);
    for (;;) {
      workCv.wait(lock, [&] { return quit || Assignable(); });
      if (quit) return;
      const std::uint64_t gen = generation;
      const long long index = nextAssign++;
      Group& g = groups[Slot(index)];
      g.items.Clear();
      g.index = index;
      g.done = g.endOfStream = false;
      const LONGLONG from = bounds[static_cast<std::size_t>(index - 1)];
      WORD stream = 0;
      if (!Prepare(i, reader, lock, &stream)) {
        if (generation == gen) {
          g.done = g.endOfStream = true;
          takeCv.notify_all();
        }
        continue;
      }
      lock.unlock();
      // A key frame decoded with damage concealed shows what came before
      // it, as one reader reading on shows it: the decoding then starts a
      // group earlier (and earlier again while that group's key frame is
      // damaged too), back to where group 0 started.
      int back = 0;
      LONGLONG start = from;
      bool checkStart = true;
      HRESULT positioned = reader->SetRange(static_cast<QWORD>(start), 0);
      int failures = 0;
      for (;;) {
        Item item;
        item.result = FAILED(positioned)
                          ? positioned
                          : reader->GetNextSample(stream, item.buffer.Put(), &item.time, &item.duration, &item.flags,
                                                  &item.output, &item.stream);
        lock.lock();
        if (generation != gen || quit) {
          lock.unlock();
          item = Item();  // released outside the lock
          lock.lock();
          break;
        }
        if (FAILED(item.result) && (item.result == NS_E_NO_MORE_SAMPLES || FAILED(positioned) ||
                                    ++failures >= kMaxFailures)) {
          // The stream ends here, as it does for one reader that meets what this one met.
          g.done = g.endOfStream = true;
          takeCv.notify_all();
          break;
        }
        if (SUCCEEDED(item.result)) {
          failures = 0;
          const auto t = static_cast<LONGLONG>(item.time);
          if (checkStart && t >= start) {
            checkStart = false;
            if ((item.flags & WM_SF_DATALOSS) && start > scoutFrom) {
              ++back;
              start = index - 1 - back >= 0 ? bounds[static_cast<std::size_t>(index - 1 - back)] : scoutFrom;
              checkStart = start > scoutFrom;
              lock.unlock();
              item = Item();
              positioned = reader->SetRange(static_cast<QWORD>(std::max<LONGLONG>(start, 0)), 0);
              continue;
            }
          }
          if (t < from) {
            lock.unlock();
            continue;
          }
          workCv.wait(lock, [&] { return quit || generation != gen || EndKnown(index, t); });
          if (quit || generation != gen) {
            lock.unlock();
            item = Item();
            lock.lock();
            break;
          }
          if (bounds.size() > static_cast<std::size_t>(index) && t >= bounds[static_cast<std::size_t>(index)]) {
            g.done = true;
            takeCv.notify_all();
            lock.unlock();
            item = Item();
            lock.lock();
            break;
          }
        }
        workCv.wait(lock, [&] { return quit || generation != gen || !g.items.Full(); });
        if (quit || generation != gen) {
          lock.unlock();
          item = Item();
          lock.lock();
          break;
        }
        g.items.Push(std::move(item));
        takeCv.notify_all();
        lock.unlock();
      }
    }
  }

  const SyncReaderFactory make;
  const std::u16string path;
  IWMSyncReader* const beside;
  const DWORD workerCount;
  std::thread scout;
  std::vector<std::thread> threads;  // the workers started so far; reader i + 1 each

  std::mutex m;
  std::condition_variable workCv;  // the scout and the workers wait on it
  std::condition_variable takeCv;  // the caller waits on it
  bool quit = false;
  bool scoutFailed = false;  // no group is ever found
  bool broken = false;       // a worker could not be had: its groups are not read
  std::vector<std::uint64_t> applied;  // the settings version each reader has ([0] the scout's)

  std::uint64_t generation = 0;
  bool running = false;
  Settings settings;
  WORD readStream = 0;
  LONGLONG scoutFrom = 0;
  std::vector<LONGLONG> bounds;  // [g - 1]: where group g starts
  bool boundsDone = false;
  LONGLONG scoutReached = -1;
  LONGLONG callerReached = -1;  // the last sample the caller handed out itself
  // The scout's: key frames found while too few to start workers on (the
  // groups they begin, less those the caller has read into meanwhile).
  std::vector<LONGLONG> found;
  long long nextAssign = 1, current = 1;
  std::vector<Group> groups;
};

class ReadAheadReader final : public ComImpl<IWMSyncReader, IWMSyncReaderBeside, IWMReaderThreads> {
 public:
  ReadAheadReader(IWMSyncReader* inner, SyncReaderFactory make)
      : inner(inner), make(make), threads(static_cast<DWORD>(DefaultThreads())) {}
  ~ReadAheadReader() override { ahead.reset(); }

  IWMSyncReader* Inner() const { return inner.Get(); }

  HRESULT Open(const WCHAR* fileName) override {
    Forget();
    const HRESULT hr = inner->Open(fileName);
    Opened(hr, fileName);
    return hr;
  }
  HRESULT OpenBeside(const WCHAR* fileName, IWMSyncReader* opened) override {
    Forget();
    if (auto* other = dynamic_cast<ReadAheadReader*>(opened)) opened = other->Inner();
    ComPtr<IWMSyncReaderBeside> b;
    const HRESULT hr = SUCCEEDED(inner.As(&b)) ? b->OpenBeside(fileName, opened) : inner->Open(fileName);
    Opened(hr, fileName);
    return hr;
  }
  HRESULT Close() override {
    Forget();
    path.clear();
    return inner->Close();
  }
  HRESULT SetRange(QWORD start, LONGLONG duration) override {
    Leave(false);
    const HRESULT hr = inner->SetRange(start, duration);
    stale = exhausted = false;
    ranged = duration != 0;
    served = 0;
    declined = false;
    return hr;
  }
  HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration, DWORD* flags,
                        DWORD* outputNumber, WORD* sampleStreamNumber) override;
  HRESULT SetStreamsSelected(WORD count, const WORD* numbers, const WMT_STREAM_SELECTION* selections) override {
    Changing();
    return inner->SetStreamsSelected(count, numbers, selections);
  }
  HRESULT GetStreamSelected(WORD streamNumber, WMT_STREAM_SELECTION* selection) override {
    return inner->GetStreamSelected(streamNumber, selection);
  }
  HRESULT SetReadStreamSamples(WORD streamNumber, BOOL compressed) override {
    Changing();
    return inner->SetReadStreamSamples(streamNumber, compressed);
  }
  HRESULT GetReadStreamSamples(WORD streamNumber, BOOL* compressed) override {
    return inner->GetReadStreamSamples(streamNumber, compressed);
  }
  HRESULT GetOutputCount(DWORD* count) override { return inner->GetOutputCount(count); }
  HRESULT GetOutputProps(DWORD output, IWMOutputMediaProps** props) override {
    return inner->GetOutputProps(output, props);
  }
  HRESULT SetOutputProps(DWORD output, IWMOutputMediaProps* props) override {
    Changing();
    return inner->SetOutputProps(output, props);
  }
  HRESULT GetOutputFormatCount(DWORD output, DWORD* count) override {
    return inner->GetOutputFormatCount(output, count);
  }
  HRESULT GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) override {
    return inner->GetOutputFormat(output, format, props);
  }
  HRESULT GetOutputNumberForStream(WORD streamNumber, DWORD* output) override {
    return inner->GetOutputNumberForStream(streamNumber, output);
  }
  HRESULT GetStreamNumberForOutput(DWORD output, WORD* streamNumber) override {
    return inner->GetStreamNumberForOutput(output, streamNumber);
  }
  HRESULT GetMaxOutputSampleSize(DWORD output, DWORD* size) override {
    return inner->GetMaxOutputSampleSize(output, size);
  }
  HRESULT GetMaxStreamSampleSize(WORD streamNumber, DWORD* size) override {
    return inner->GetMaxStreamSampleSize(streamNumber, size);
  }

  HRESULT SetDecodingThreads(DWORD count) override {
    count = std::clamp<DWORD>(count, 1, static_cast<DWORD>(kMaxThreads));
    if (count == threads) return S_OK;
    Leave(true);
    ahead.reset();
    aheadFailed = false;
    threads = count;
    return S_OK;
  }
  HRESULT GetDecodingThreads(DWORD* count) override {
    if (!count) return E_POINTER;
    *count = threads;
    return S_OK;
  }

 protected:
  HRESULT QueryExtra(REFIID riid, void** ppv) override { return inner->QueryInterface(riid, ppv); }

 private:
  enum class Phase { Alone, First, Groups };

  void Opened(HRESULT hr, const WCHAR* fileName) {
    ++settingsVersion;
    stale = exhausted = false;
    served = 0;
    ranged = declined = false;
    if (SUCCEEDED(hr)) path = fileName;
    else path.clear();
  }
  // The file changes: the workers' readers go with it.
  void Forget() {
    Leave(false);
    stale = exhausted = false;
    ahead.reset();
    aheadFailed = false;
  }
  // A setting changes: the read goes on in one thread from where it is.
  void Changing() {
    Leave(true);
    ++settingsVersion;
    served = 0;
    declined = false;
  }
  // Back to the caller's reader alone; with `resume`, positioned at the
  // first sample not handed out.
  void Leave(bool resume);
  HRESULT StartAhead(WORD stream);
  HRESULT ReadOnAlone(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration, DWORD* flags,
                      DWORD* outputNumber, WORD* sampleStreamNumber);
  HRESULT Eligible(WORD* stream, std::size_t* pictureBytes);
  HRESULT Snapshot();

  ComPtr<IWMSyncReader> inner;
  const SyncReaderFactory make;
  DWORD threads;
  std::u16string path;
  std::unique_ptr<Ahead> ahead;
  bool aheadFailed = false;  // the workers could not open this file
  Phase phase = Phase::Alone;
  WORD aheadStream = 0;
  bool ranged = false;    // positioned with an end: read in one thread
  int served = 0;         // samples handed out since the last positioning or setting
  bool declined = false;  // the read since then is not one to read ahead
  QWORD lastTime = 0, lastEnd = 0;
  bool stale = false;  // the caller's reader is behind what was handed out
  bool exhausted = false;  // the read ahead reached the end, the caller's reader did not
  std::uint64_t settingsVersion = 1;
  Settings settings;
};

HRESULT ReadAheadReader::Snapshot() {
  if (settings.version == settingsVersion) return S_OK;
  Settings s;
  s.version = settingsVersion;
  ComPtr<IWMProfile> profile;
  if (HRESULT hr = inner.As(&profile); FAILED(hr)) return hr;
  DWORD streams = 0;
  if (HRESULT hr = profile->GetStreamCount(&streams); FAILED(hr)) return hr;
  for (DWORD i = 0; i < streams; ++i) {
    ComPtr<IWMStreamConfig> config;
    WORD number = 0;
    WMT_STREAM_SELECTION selection = WMT_OFF;
    if (HRESULT hr = profile->GetStream(i, config.Put()); FAILED(hr)) return hr;
    if (HRESULT hr = config->GetStreamNumber(&number); FAILED(hr)) return hr;
    if (HRESULT hr = inner->GetStreamSelected(number, &selection); FAILED(hr)) return hr;
    s.numbers.push_back(number);
    s.selections.push_back(selection);
  }
  DWORD outputs = 0;
  if (HRESULT hr = inner->GetOutputCount(&outputs); FAILED(hr)) return hr;
  for (DWORD i = 0; i < outputs; ++i) {
    ComPtr<IWMOutputMediaProps> props;
    if (HRESULT hr = inner->GetOutputProps(i, props.Put()); FAILED(hr)) return hr;
    s.outputs.emplace_back();
    if (HRESULT hr = CopyMediaType(props.Get(), &s.outputs.back()); FAILED(hr)) return hr;
  }
  settings = std::move(s);
  return S_OK;
}

// Whether the read is of one decoded video stream, the only one selected.
HRESULT ReadAheadReader::Eligible(WORD* stream, std::size_t* pictureBytes) {
  if (HRESULT hr = Snapshot(); FAILED(hr)) return hr;
  WORD only = 0;
  int selected = 0;
  for (std::size_t i = 0; i < settings.numbers.size(); ++i)
    if (settings.selections[i] != WMT_OFF) {
      only = settings.numbers[i];
      ++selected;
    }
  if (selected != 1 || (*stream && *stream != only)) return S_FALSE;
  BOOL compressed = TRUE;
  DWORD output = 0;
  if (FAILED(inner->GetReadStreamSamples(only, &compressed)) || compressed ||
      FAILED(inner->GetOutputNumberForStream(only, &output)) || output >= settings.outputs.size())
    return S_FALSE;
  const MediaTypeBuffer& type = settings.outputs[output];
  const auto* vih = const_cast<MediaTypeBuffer&>(type).FormatAs<VIDEOINFOHEADER>();
  if (!(type.Get()->majortype == WMMEDIATYPE_Video) || !vih) return S_FALSE;
  *stream = only;
  const auto w = static_cast<std::size_t>(std::max<LONG>(vih->bmiHeader.biWidth, 1));
  const auto h = static_cast<std::size_t>(std::max<LONG>(std::abs(vih->bmiHeader.biHeight), 1));
  // A held picture is the decoder's 4:2:0 frame from its pool (the pool
  // holds only a few more, the decoder's references).
  *pictureBytes = w * h * 3 / 2;
  return S_OK;
}

HRESULT ReadAheadReader::StartAhead(WORD stream) {
  std::size_t pictureBytes = 0;
  if (Eligible(&stream, &pictureBytes) != S_OK) return S_FALSE;
  if (!ahead && !aheadFailed) {
    ahead = std::make_unique<Ahead>(make, path, inner.Get(), threads);
    if (!ahead->Open()) {
      ahead.reset();
      aheadFailed = true;
    }
  }
  if (!ahead) return S_FALSE;
  ahead->Start(settings, stream, static_cast<LONGLONG>(lastTime), pictureBytes);
  aheadStream = stream;
  phase = Phase::First;
  return S_OK;
}

void ReadAheadReader::Leave(bool resume) {
  if (phase == Phase::Alone) return;
  QWORD next = 0;
  const bool more = phase == Phase::Groups && resume && ahead->PeekTime(&next);
  ahead->Stop();
  if (phase == Phase::Groups && resume) {
    // The first sample not handed out is the one that covers its own time.
    // After the last one the read stays at the end until positioned anew.
    if (more) (void)inner->SetRange(next, 0);
    exhausted = !more;
    stale = false;
  }
  phase = Phase::Alone;
}

HRESULT ReadAheadReader::GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration,
                                       DWORD* flags, DWORD* outputNumber, WORD* sampleStreamNumber) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (phase != Phase::Alone && streamNumber && streamNumber != aheadStream) {
    Leave(true);
    declined = true;
  }
  // A second sample asked for since the last positioning: the read is sequential.
  if (phase == Phase::Alone && threads > 1 && served >= 1 && !ranged && !declined && !stale) {
    if (StartAhead(streamNumber) != S_OK) declined = true;
  }
  auto hand = [&](const Item& it) {
    if (sampleTime) *sampleTime = it.time;
    if (duration) *duration = it.duration;
    if (flags) *flags = it.flags;
    if (outputNumber) *outputNumber = it.output;
    if (sampleStreamNumber) *sampleStreamNumber = it.stream;
    lastTime = it.time;
    lastEnd = it.time + it.duration;
  };
  if (exhausted) return NS_E_NO_MORE_SAMPLES;
  if (phase != Phase::Groups) {
    Item it;
    const HRESULT hr = inner->GetNextSample(streamNumber, it.buffer.Put(), &it.time, &it.duration, &it.flags,
                                            &it.output, &it.stream);
    if (hr != S_OK || phase == Phase::Alone) {
      if (SUCCEEDED(hr)) {
        hand(it);
        ++served;
        *sample = it.buffer.Detach();
      }
      return hr;
    }
    if (!ahead->GroupsReached(static_cast<LONGLONG>(it.time))) {
      // Too few groups in the read: it stays on this thread, without the
      // scout's lock per sample.
      if (ahead->Alone()) {
        Leave(false);
        declined = true;
      }
      hand(it);
      *sample = it.buffer.Detach();
      return hr;
    }
    // The first sample of group 1: the workers have it.
    phase = Phase::Groups;
    stale = true;
  }
  Item it;
  switch (ahead->Take(&it)) {
    case Ahead::Next::Sample: break;
    case Ahead::Next::End: return NS_E_NO_MORE_SAMPLES;
    case Ahead::Next::Broken: return ReadOnAlone(streamNumber, sample, sampleTime, duration, flags, outputNumber,
                                                 sampleStreamNumber);
  }
  if (FAILED(it.result)) return it.result;
  hand(it);
  *sample = it.buffer.Detach();
  return S_OK;
}

HRESULT ReadAheadReader::ReadOnAlone(WORD streamNumber, INSSBuffer** sample, QWORD* sampleTime, QWORD* duration,
                                     DWORD* flags, DWORD* outputNumber, WORD* sampleStreamNumber) {
  // No worker for this file: its readers go, and the caller's reader goes
  // on from the sample after the last handed out.
  ahead.reset();
  aheadFailed = true;
  phase = Phase::Alone;
  stale = false;
  declined = true;
  const QWORD after = lastTime;
  if (HRESULT hr = inner->SetRange(after, 0); FAILED(hr)) return hr;
  for (;;) {
    ComPtr<INSSBuffer> next;
    QWORD time = 0;
    HRESULT hr = inner->GetNextSample(streamNumber, next.Put(), &time, duration, flags, outputNumber,
                                      sampleStreamNumber);
    if (hr != S_OK) return hr;
    if (time <= after) continue;
    if (sampleTime) *sampleTime = time;
    lastTime = time;
    lastEnd = time + (duration ? *duration : 0);
    *sample = next.Detach();
    return S_OK;
  }
}

}  // namespace

HRESULT CreateReadAheadReader(IWMSyncReader* inner, SyncReaderFactory make, IWMSyncReader** reader) {
  if (!reader) return E_POINTER;
  *reader = nullptr;
  if (!inner || !make) return E_INVALIDARG;
  *reader = MakeCom<ReadAheadReader>(inner, make).Detach();
  return S_OK;
}

}  // namespace kolvat
