#include "platform/wmf/ffmpeg/writer_video_groups.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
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

// swscale's row readers may read a little past a row's end: every input
// copy keeps this much room after the sample's bytes.
constexpr std::size_t kReadSlack = 256;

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

HRESULT GroupEncoders::Start(int threads, int frames, const VideoInputFormat& input, int split, int width,
                             int height, const OpenEncoder& open, PacketSink packetSink) {
  try {
    groupFrames = std::max(frames, 1);
    sink = std::move(packetSink);
    inputFormat = input;
    splitRow = std::clamp(split, 0, input.height);
    const AVPixelFormat source = input.bytesPerPixel == 4 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
    workers = std::vector<Worker>(static_cast<std::size_t>(std::max(threads, 1)));
    for (Worker& w : workers) {
      HRESULT hr = open(&w.coder);
      if (FAILED(hr)) return hr;
      w.scratch.reset(av_packet_alloc());
      if (!w.scratch) return E_OUTOFMEMORY;
      // SWS_BICUBIC, as the one-thread write converts: the same pictures.
      w.scaler.reset(sws_getContext(input.width, input.height, source, width, height, AV_PIX_FMT_YUV420P,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr));
      if (!w.scaler) return NS_E_INVALID_INPUT_FORMAT;
    }
    const int pictureBytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    const std::size_t n = workers.size();
    const std::size_t wanted = n * perWorker * groupFrames;
    const std::size_t affordable = kPictureBudget / static_cast<std::size_t>(std::max(pictureBytes, 1));
    // At least two pictures per worker, so that none waits on another's last one.
    const std::size_t count = std::min(wanted, std::max(affordable, 2 * n + 2));
    pictures.resize(count);
    freePictures.resize(count);
    inputOf.assign(count, -1);
    state.assign(count, kConverted);
    toConvert.resize(count);
    // Copies enough for the caller to stay ahead of the workers, who convert
    // between encodes (measured at 8 threads: 2N + 2 left them waiting for
    // pictures, 4N as fast as 16N).
    const std::size_t copies = std::min(count, 4 * n);
    const std::size_t inputBytes = input.minBytes + kReadSlack;
    inputs.resize(copies);
    freeInputs.resize(copies);
    for (std::size_t i = 0; i < copies; ++i) {
      std::uint8_t* room = inputs[i].Room(inputBytes);
      if (!room) return E_OUTOFMEMORY;
      // The slack is read, never shown: zeroed once so that it is defined.
      std::memset(room + input.minBytes, 0, kReadSlack);
      freeInputs[i] = static_cast<int>(i);
    }
    freeInputCount = copies;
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
    rehearsal = std::min(rehearsal, workers[0].coder->MostRehearsed());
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
    if (freeCount > 0 && freeInputCount > 0) break;
    if (FAILED(WriteReady(lock))) return nullptr;
    if (freeCount > 0 && freeInputCount > 0) break;
    progress.wait(lock);
  }
  takenPicture = freePictures[freeHead];
  freeHead = (freeHead + 1) % freePictures.size();
  --freeCount;
  const auto taken = static_cast<std::size_t>(takenPicture);
  inputOf[taken] = freeInputs[freeInputHead];
  freeInputHead = (freeInputHead + 1) % freeInputs.size();
  --freeInputCount;
  state[taken] = kRaw;
  return pictures[taken].get();
}

std::uint8_t* GroupEncoders::Input(AVFrame* picture) {
  std::lock_guard lock(mu);
  if (takenPicture < 0 || pictures[static_cast<std::size_t>(takenPicture)].get() != picture) return nullptr;
  return inputs[static_cast<std::size_t>(inputOf[static_cast<std::size_t>(takenPicture)])].Data();
}

void GroupEncoders::FreeInput(int picture) {
  const auto i = static_cast<std::size_t>(picture);
  state[i] = kConverted;
  if (inputOf[i] < 0) return;
  freeInputs[(freeInputHead + freeInputCount) % freeInputs.size()] = inputOf[i];
  ++freeInputCount;
  inputOf[i] = -1;
}

int GroupEncoders::NextToConvert() {
  while (convertCount > 0) {
    const int picture = toConvert[convertHead];
    convertHead = (convertHead + 1) % toConvert.size();
    --convertCount;
    if (state[static_cast<std::size_t>(picture)] == kRaw) return picture;
  }
  return -1;
}

HRESULT GroupEncoders::Convert(Worker& w, int index, std::unique_lock<std::mutex>& lock) {
  const auto i = static_cast<std::size_t>(index);
  while (state[i] == kConverting) convertedCv.wait(lock);  // another worker has it
  if (state[i] == kConverted) return S_OK;
  state[i] = kConverting;
  const std::uint8_t* data = inputs[static_cast<std::size_t>(inputOf[i])].Data();
  AVFrame* f = pictures[i].get();
  lock.unlock();
  HRESULT hr = S_OK;
  // An encoder may still hold this picture from its last use (its
  // reference): the picture then takes fresh buffers, once per group at most.
  if (!av_frame_is_writable(f) && av_frame_make_writable(f) < 0) {
    hr = E_OUTOFMEMORY;
  } else {
    const int stride = static_cast<int>(inputFormat.stride);
    const int strides[4] = {inputFormat.bottomUp ? -stride : stride, 0, 0, 0};
    for (const auto& [first, rows] : {std::pair{0, splitRow}, std::pair{splitRow, inputFormat.height - splitRow}}) {
      if (rows <= 0) continue;
      // Memory runs bottom row first in a bottom-up picture.
      const std::size_t memoryRow = static_cast<std::size_t>(inputFormat.bottomUp ? inputFormat.height - 1 - first : first);
      const std::uint8_t* planes[4] = {data + inputFormat.stride * memoryRow, nullptr, nullptr, nullptr};
      if (sws_scale(w.scaler.get(), planes, strides, first, rows, f->data, f->linesize) < 0) hr = E_FAIL;
    }
  }
  lock.lock();
  FreeInput(index);
  if (FAILED(hr) && SUCCEEDED(failure)) failure = hr;
  convertedCv.notify_all();
  progress.notify_all();  // the caller may wait for a copy to come free
  return hr;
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
    FreeInput(taken);
    freePictures[(freeHead + freeCount) % freePictures.size()] = taken;
    ++freeCount;
    return hr;
  }
  if (convertCount == toConvert.size()) {
    // Full of entries for pictures converted by their own encoder: keep the raw ones.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < convertCount; ++k) {
      const int p = toConvert[(convertHead + k) % toConvert.size()];
      if (state[static_cast<std::size_t>(p)] == kRaw) toConvert[(convertHead + kept++) % toConvert.size()] = p;
    }
    convertCount = kept;
  }
  toConvert[(convertHead + convertCount) % toConvert.size()] = taken;
  ++convertCount;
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
  FreeInput(takenPicture);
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

HRESULT GroupEncoders::EncodeOne(Worker& w, int index, Group& g, int slot) {
  AVFrame* picture = pictures[static_cast<std::size_t>(index)].get();
  // Each encoder sees its own pictures as one unbroken run: its rate
  // control then keeps to the bit rate over the pictures it codes.
  const std::int64_t pts = picture->pts;
  picture->pts = w.ownClock++;
  HRESULT hr = w.coder->Send(picture);
  if (FAILED(hr)) return hr;
  for (int made = 0;; ++made) {
    if (slot + made >= groupFrames) {
      // More packets than pictures: an encoder that holds pictures back,
      // which this way of encoding cannot keep in order.
      AvPtr<AVPacket> spare(av_packet_alloc());
      if (!spare) return E_OUTOFMEMORY;
      hr = w.coder->Receive(spare.get());
      return hr == S_OK ? E_UNEXPECTED : FAILED(hr) ? hr : S_OK;
    }
    AVPacket* packet = g.packets[static_cast<std::size_t>(slot + made)].get();
    hr = w.coder->Receive(packet);
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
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

HRESULT GroupEncoders::Rehearse(Worker& w, int index) {
  AVFrame* picture = pictures[static_cast<std::size_t>(index)].get();
  const std::int64_t pts = picture->pts;
  picture->pts = w.ownClock++;
  HRESULT hr = w.coder->Send(picture);
  picture->pts = pts;
  if (FAILED(hr)) return hr;
  for (;;) {
    hr = w.coder->Receive(w.scratch.get());
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    av_packet_unref(w.scratch.get());
  }
}

void GroupEncoders::Finished(const Item& item, HRESULT hr) {
  Group& g = groups[static_cast<std::size_t>(item.group)];
  if (FAILED(hr) && SUCCEEDED(failure)) failure = hr;
  ++g.encoded;
  FreeInput(item.picture);  // passed over after a failure, never converted
  freePictures[(freeHead + freeCount) % freePictures.size()] = item.picture;
  ++freeCount;
  MarkDoneIfComplete(g);
}

void GroupEncoders::Run(int index) {
  Worker& w = workers[static_cast<std::size_t>(index)];
  std::unique_lock lock(mu);
  for (;;) {
    workReady.wait(lock, [&] { return stopping || convertCount > 0 || w.count > 0 || RehearsalOver(w); });
    if (stopping) return;
    // Converting first: it frees the copy the caller waits for, and any
    // worker may do it.
    if (const int next = NextToConvert(); next >= 0) {
      (void)Convert(w, next, lock);
      continue;
    }
    if (RehearsalOver(w)) {
      // Now the same pictures for the file, from a key frame.
      w.rehearsing = false;
      const std::size_t rehearsals = std::min(kRehearsalPictures, w.coder->MostRehearsed());
      for (std::size_t done = w.rehearsed.size(); done < rehearsals; done += w.rehearsed.size())
      for (const Item& item : w.rehearsed) {
        lock.unlock();
        (void)Rehearse(w, item.picture);
        lock.lock();
      }
      w.coder->Rehearsed();
      for (const Item& item : w.rehearsed) {
        Group& g = groups[static_cast<std::size_t>(item.group)];
        const int slot = g.produced;
        const bool skip = FAILED(failure);
        AVFrame* picture = pictures[static_cast<std::size_t>(item.picture)].get();
        if (slot == 0) picture->pict_type = AV_PICTURE_TYPE_I;
        lock.unlock();
        const HRESULT hr = skip ? S_OK : EncodeOne(w, item.picture, g, slot);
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
      const bool skip = FAILED(Convert(w, item.picture, lock)) || FAILED(failure);
      lock.unlock();
      const HRESULT hr = skip ? S_OK : Rehearse(w, item.picture);
      lock.lock();
      if (FAILED(hr) && SUCCEEDED(failure)) failure = hr;
      w.rehearsed.push_back(item);
      continue;
    }
    Group& g = groups[static_cast<std::size_t>(item.group)];
    const int slot = g.produced;
    // After a failure the pictures still queued are passed over, so that
    // nobody waits for them (once no other worker converts them).
    const bool skip = FAILED(Convert(w, item.picture, lock)) || FAILED(failure);
    lock.unlock();
    const HRESULT hr = skip ? S_OK : EncodeOne(w, item.picture, g, slot);
    lock.lock();
    Finished(item, hr);
    progress.notify_all();
  }
}

}  // namespace kolvat::ffmpeg
