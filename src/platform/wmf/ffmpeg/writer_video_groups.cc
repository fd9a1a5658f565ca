#include "platform/wmf/ffmpeg/writer_video_groups.h"

#include <algorithm>
#include <new>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kolvat::ffmpeg {

namespace {

// Pictures held in flight, all workers together, when a few groups each
// would hold more: past this the workers share fewer pictures and wait
// more, but memory stays bounded whatever the key-frame spacing.
constexpr std::size_t kPictureBudget = std::size_t(256) << 20;

// How many pictures a worker that starts mid-stream codes in advance (its
// first pictures, over again when the group is shorter): about what the
// rate control needs to settle (measured: the file's size within 5 % of a
// one-thread write at 8 threads on 20 s, 1 s key-frame spacing).
constexpr std::size_t kRehearsalPictures = 50;

}  // namespace

GroupEncoders::~GroupEncoders() { Stop(); }

void GroupEncoders::Stop() {
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  workReady.notify_all();
  for (Worker& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

HRESULT GroupEncoders::Start(int threads, int frames, int width, int height, std::size_t pictureBytes,
                             const OpenEncoder& open, PacketSink packetSink) {
  try {
    groupFrames = std::max(frames, 1);
    sink = std::move(packetSink);
    workers = std::vector<Worker>(static_cast<std::size_t>(std::max(threads, 1)));
    for (Worker& w : workers) {
      HRESULT hr = open(&w.ctx);
      if (FAILED(hr)) return hr;
      w.scratch.reset(av_packet_alloc());
      if (!w.scratch) return E_OUTOFMEMORY;
    }
    const std::size_t n = workers.size();
    const std::size_t wanted = n * perWorker * groupFrames;
    const std::size_t affordable = kPictureBudget / std::max<std::size_t>(pictureBytes, 1);
    // At least two pictures per worker, so that none waits on another's last one.
    const std::size_t count = std::min(wanted, std::max(affordable, 2 * n + 2));
    pictures.resize(count);
    freePictures.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      pictures[i].reset(av_frame_alloc());
      AVFrame* f = pictures[i].get();
      if (!f) return E_OUTOFMEMORY;
      f->format = AV_PIX_FMT_YUV420P;
      f->width = width;
      f->height = height;
      if (av_frame_get_buffer(f, 0) < 0) return E_OUTOFMEMORY;
      freePictures[i] = static_cast<int>(i);
    }
    freeCount = count;
    groups.resize(n * perWorker + 1);
    for (Group& g : groups) {
      g.packets.resize(static_cast<std::size_t>(groupFrames));
      for (auto& p : g.packets) {
        p.reset(av_packet_alloc());
        if (!p) return E_OUTOFMEMORY;
      }
    }
    for (Worker& w : workers) w.queue.resize(count);
    // Every worker but the first starts mid-stream: it codes the first
    // pictures of its first group once before coding them for the file, so
    // that its rate control starts out knowing the pictures, as the one
    // encoder of a single-threaded write would. Without it each new encoder
    // spends as a file's start does, and the bit rate grows with the threads.
    // The pictures it holds meanwhile are kept within the pool.
    rehearsal = std::min<std::size_t>(groupFrames, (count - std::min(count, 2 * n + 2)) / n);
    for (std::size_t i = 1; i < n && rehearsal > 0; ++i) {
      workers[i].rehearsing = true;
      workers[i].rehearsed.reserve(rehearsal);
    }
    for (std::size_t i = 0; i < n; ++i) workers[i].thread = std::thread([this, i] { Run(static_cast<int>(i)); });
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::system_error&) {
    return E_OUTOFMEMORY;  // no thread to be had; the destructor joins those started
  }
}

HRESULT GroupEncoders::Failure() {
  std::lock_guard lock(mu);
  return failure;
}

AVFrame* GroupEncoders::TakePicture() {
  std::unique_lock lock(mu);
  for (;;) {
    if (FAILED(failure)) return nullptr;
    if (freeCount > 0) break;
    if (FAILED(WriteReady(lock))) return nullptr;
    if (freeCount > 0) break;
    progress.wait(lock);
  }
  takenPicture = freePictures[freeHead];
  freeHead = (freeHead + 1) % freePictures.size();
  --freeCount;
  AVFrame* f = pictures[static_cast<std::size_t>(takenPicture)].get();
  lock.unlock();
  // An encoder may still hold the picture it was given last (its
  // reference): the picture then takes fresh buffers, once per group at most.
  if (!av_frame_is_writable(f) && av_frame_make_writable(f) < 0) {
    lock.lock();
    failure = E_OUTOFMEMORY;
    return nullptr;
  }
  return f;
}

void GroupEncoders::MarkDoneIfComplete(Group& g) {
  if (g.done || !g.closed || g.encoded != g.submitted) return;
  g.done = true;
  --workers[static_cast<std::size_t>(g.worker)].pendingGroups;
}

HRESULT GroupEncoders::OpenGroup(std::unique_lock<std::mutex>& lock) {
  if (currentGroup >= 0) {
    groups[static_cast<std::size_t>(currentGroup)].closed = true;
    MarkDoneIfComplete(groups[static_cast<std::size_t>(currentGroup)]);
    currentGroup = -1;
    workReady.notify_all();  // a worker may be waiting for its first group to end
  }
  const int worker = static_cast<int>(groupsStarted % static_cast<std::int64_t>(workers.size()));
  for (;;) {
    HRESULT hr = WriteReady(lock);
    if (FAILED(hr)) return hr;
    if (groupCount < groups.size() && workers[static_cast<std::size_t>(worker)].pendingGroups < perWorker) break;
    progress.wait(lock);
  }
  const std::size_t index = (groupHead + groupCount) % groups.size();
  Group& g = groups[index];
  g.worker = worker;
  g.submitted = g.encoded = g.produced = g.written = 0;
  g.closed = g.done = false;
  ++groupCount;
  ++workers[static_cast<std::size_t>(worker)].pendingGroups;
  ++groupsStarted;
  currentGroup = static_cast<int>(index);
  return S_OK;
}

HRESULT GroupEncoders::Submit(AVFrame* picture, bool keyFrame) {
  std::unique_lock lock(mu);
  const int taken = takenPicture;
  if (taken < 0 || pictures[static_cast<std::size_t>(taken)].get() != picture) return E_UNEXPECTED;
  takenPicture = -1;
  HRESULT hr = failure;
  if (SUCCEEDED(hr) && (currentGroup < 0 || keyFrame ||
                        groups[static_cast<std::size_t>(currentGroup)].submitted == groupFrames))
    hr = OpenGroup(lock);
  if (FAILED(hr)) {
    freePictures[(freeHead + freeCount) % freePictures.size()] = taken;
    ++freeCount;
    return hr;
  }
  Group& g = groups[static_cast<std::size_t>(currentGroup)];
  // Every group opens with a key frame: its encoder has seen nothing of the pictures before.
  if (g.submitted == 0) picture->pict_type = AV_PICTURE_TYPE_I;
  ++g.submitted;
  Worker& w = workers[static_cast<std::size_t>(g.worker)];
  w.queue[(w.head + w.count) % w.queue.size()] = Item{taken, currentGroup};
  ++w.count;
  lock.unlock();
  workReady.notify_all();
  lock.lock();
  return WriteReady(lock);
}

void GroupEncoders::GiveBack(AVFrame* picture) {
  std::lock_guard lock(mu);
  if (takenPicture < 0 || pictures[static_cast<std::size_t>(takenPicture)].get() != picture) return;
  freePictures[(freeHead + freeCount) % freePictures.size()] = takenPicture;
  ++freeCount;
  takenPicture = -1;
}

HRESULT GroupEncoders::Finish() {
  std::unique_lock lock(mu);
  if (currentGroup >= 0) {
    groups[static_cast<std::size_t>(currentGroup)].closed = true;
    MarkDoneIfComplete(groups[static_cast<std::size_t>(currentGroup)]);
    currentGroup = -1;
    workReady.notify_all();  // a worker may be waiting for its first group to end
  }
  for (;;) {
    HRESULT hr = WriteReady(lock);
    if (FAILED(hr)) return hr;
    if (groupCount == 0) return S_OK;
    progress.wait(lock);
  }
}

HRESULT GroupEncoders::WriteReady(std::unique_lock<std::mutex>& lock) {
  while (SUCCEEDED(failure) && groupCount > 0) {
    Group& g = groups[groupHead];
    if (g.written < g.produced) {
      // Only this thread writes or moves past packets below `produced`.
      AVPacket* packet = g.packets[static_cast<std::size_t>(g.written)].get();
      lock.unlock();
      HRESULT hr = sink(packet);
      lock.lock();
      ++g.written;
      if (FAILED(hr)) failure = hr;
      continue;
    }
    if (!g.done) break;
    groupHead = (groupHead + 1) % groups.size();
    --groupCount;
  }
  return failure;
}

HRESULT GroupEncoders::EncodeOne(Worker& w, AVFrame* picture, Group& g, int slot) {
  // Each encoder sees its own pictures as one unbroken run: its rate
  // control then keeps to the bit rate over the pictures it codes.
  const std::int64_t pts = picture->pts;
  picture->pts = w.ownClock++;
  int err = avcodec_send_frame(w.ctx.get(), picture);
  if (err < 0) return HrFromCodecError(err, E_FAIL);
  for (int made = 0;; ++made) {
    if (slot + made >= groupFrames) {
      // More packets than pictures: an encoder that holds pictures back,
      // which this way of encoding cannot keep in order.
      AvPtr<AVPacket> spare(av_packet_alloc());
      if (!spare) return E_OUTOFMEMORY;
      err = avcodec_receive_packet(w.ctx.get(), spare.get());
      if (err == AVERROR(EAGAIN)) return S_OK;
      return err < 0 ? HrFromCodecError(err, E_FAIL) : E_UNEXPECTED;
    }
    AVPacket* packet = g.packets[static_cast<std::size_t>(slot + made)].get();
    err = avcodec_receive_packet(w.ctx.get(), packet);
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return S_OK;
    if (err < 0) return HrFromCodecError(err, E_FAIL);
    packet->pts = packet->dts = pts;
    packet->duration = 1;
    std::lock_guard lock(mu);
    ++g.produced;
  }
}

bool GroupEncoders::RehearsalOver(const Worker& w) const {
  if (!w.rehearsing || w.rehearsed.empty()) return false;
  const Group& g = groups[static_cast<std::size_t>(w.rehearsed.front().group)];
  return w.rehearsed.size() >= rehearsal || (g.closed && w.rehearsed.size() == std::size_t(g.submitted));
}

HRESULT GroupEncoders::Rehearse(Worker& w, AVFrame* picture) {
  const std::int64_t pts = picture->pts;
  picture->pts = w.ownClock++;
  int err = avcodec_send_frame(w.ctx.get(), picture);
  picture->pts = pts;
  if (err < 0) return HrFromCodecError(err, E_FAIL);
  for (;;) {
    err = avcodec_receive_packet(w.ctx.get(), w.scratch.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return S_OK;
    if (err < 0) return HrFromCodecError(err, E_FAIL);
    av_packet_unref(w.scratch.get());
  }
}

void GroupEncoders::Finished(const Item& item, HRESULT hr) {
  Group& g = groups[static_cast<std::size_t>(item.group)];
  if (FAILED(hr) && SUCCEEDED(failure)) failure = hr;
  ++g.encoded;
  freePictures[(freeHead + freeCount) % freePictures.size()] = item.picture;
  ++freeCount;
  MarkDoneIfComplete(g);
}

void GroupEncoders::Run(int index) {
  Worker& w = workers[static_cast<std::size_t>(index)];
  std::unique_lock lock(mu);
  for (;;) {
    workReady.wait(lock, [&] { return stopping || w.count > 0 || RehearsalOver(w); });
    if (stopping) return;
    if (RehearsalOver(w)) {
      // Now the same pictures for the file, from a key frame.
      w.rehearsing = false;
      for (std::size_t done = w.rehearsed.size(); done < kRehearsalPictures; done += w.rehearsed.size())
      for (const Item& item : w.rehearsed) {
        AVFrame* picture = pictures[static_cast<std::size_t>(item.picture)].get();
        lock.unlock();
        (void)Rehearse(w, picture);
        lock.lock();
      }
      for (const Item& item : w.rehearsed) {
        Group& g = groups[static_cast<std::size_t>(item.group)];
        const int slot = g.produced;
        const bool skip = FAILED(failure);
        AVFrame* picture = pictures[static_cast<std::size_t>(item.picture)].get();
        if (slot == 0) picture->pict_type = AV_PICTURE_TYPE_I;
        lock.unlock();
        const HRESULT hr = skip ? S_OK : EncodeOne(w, picture, g, slot);
        lock.lock();
        Finished(item, hr);
      }
      w.rehearsed.clear();
      progress.notify_all();
      continue;
    }
    const Item item = w.queue[w.head];
    w.head = (w.head + 1) % w.queue.size();
    --w.count;
    if (w.rehearsing) {
      const bool skip = FAILED(failure);
      AVFrame* picture = pictures[static_cast<std::size_t>(item.picture)].get();
      lock.unlock();
      const HRESULT hr = skip ? S_OK : Rehearse(w, picture);
      lock.lock();
      if (FAILED(hr) && SUCCEEDED(failure)) failure = hr;
      w.rehearsed.push_back(item);
      continue;
    }
    Group& g = groups[static_cast<std::size_t>(item.group)];
    const int slot = g.produced;
    // After a failure the pictures still queued are passed over, so that
    // nobody waits for them.
    const bool skip = FAILED(failure);
    lock.unlock();
    const HRESULT hr = skip ? S_OK : EncodeOne(w, pictures[static_cast<std::size_t>(item.picture)].get(), g, slot);
    lock.lock();
    Finished(item, hr);
    progress.notify_all();
  }
}

}  // namespace kolvat::ffmpeg
