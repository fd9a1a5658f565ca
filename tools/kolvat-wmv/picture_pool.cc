/*
 * Converts frames and writes them as image files on worker threads. A slot goes round: Acquire
 * takes it from `free`, the caller fills its array, Submit queues it, and Work writes it and puts
 * it back. stateMutex guards both queues, the counters and the first failure, which Acquire and
 * Finish rethrow. Call Finish after the last Submit, because the destructor joins the workers
 * without reporting a failure.
 */
#include "picture_pool.h"

#include <algorithm>

namespace kolvat::cli {

PicturePool::PicturePool(int width, int height, ImageFormat format, int threads) : pictureFormat(format) {
  threads = std::max(1, threads);
  // Two frames a thread keep every worker fed while the reader runs ahead.
  slots.resize(static_cast<std::size_t>(2 * threads));
  for (Slot& s : slots) {
    s.array = NewVideoArray(width, height);
    s.picture.Resize(width, height);
    // `free` and `queued` hold pointers into `slots`, which must not be resized from here on.
    free.push_back(&s);
  }
  for (int i = 0; i < threads; ++i) workers.emplace_back([this] { Work(); });
}

PicturePool::~PicturePool() {
  {
    std::lock_guard lock(stateMutex);
    stopping = true;
  }
  work.notify_all();
  for (std::thread& t : workers) t.join();
}

void PicturePool::RethrowFailure() {
  // The caller holds stateMutex.
  if (failure) throw *failure;
}

PicturePool::Slot* PicturePool::Acquire() {
  std::unique_lock lock(stateMutex);
  freed.wait(lock, [&] { return !free.empty() || failure; });
  RethrowFailure();
  Slot* slot = free.front();
  free.pop_front();
  return slot;
}

SAFEARRAY* PicturePool::ArrayOf(Slot* slot) { return slot->array.get(); }

void PicturePool::Submit(Slot* slot, std::string path) {
  {
    std::lock_guard lock(stateMutex);
    slot->path = std::move(path);
    queued.push_back(slot);
  }
  work.notify_one();
}

void PicturePool::Release(Slot* slot) {
  {
    std::lock_guard lock(stateMutex);
    free.push_back(slot);
  }
  freed.notify_one();
}

long PicturePool::Finish() {
  std::unique_lock lock(stateMutex);
  freed.wait(lock, [&] { return (queued.empty() && busy == 0) || failure; });
  // A failure stops the others at their next picture.
  freed.wait(lock, [&] { return busy == 0; });
  RethrowFailure();
  return written;
}

void PicturePool::Work() {
  std::unique_lock lock(stateMutex);
  for (;;) {
    work.wait(lock, [&] { return stopping || (!queued.empty() && !failure); });
    // Without a failure the queue is emptied before the workers leave; after one, what is still
    // queued stays unwritten.
    if (stopping && (queued.empty() || failure)) return;
    Slot* slot = queued.front();
    queued.pop_front();
    // Counted before the lock is dropped, or Finish could find the queue empty and nothing busy
    // while this picture is still being written.
    ++busy;
    lock.unlock();
    std::optional<Failure> failed;
    try {
      PictureFromVideoArray(ArrayBytes(slot->array.get()), &slot->picture);
      WriteImageFile(slot->path, slot->picture, pictureFormat, false);
    } catch (const Failure& f) {
      failed = f;
    } catch (const std::exception& e) {
      failed = Failure(slot->path, e.what());
    }
    lock.lock();
    --busy;
    if (failed && !failure) failure = std::move(failed);
    if (!failed) ++written;
    free.push_back(slot);
    freed.notify_all();  // readers on several threads may wait
    if (failed) work.notify_all();
  }
}

}  // namespace kolvat::cli
