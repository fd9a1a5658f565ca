#include "picture_pool.h"

#include <algorithm>

namespace kolvat::cli {

PicturePool::PicturePool(int width, int height, ImageFormat format, int threads) : format_(format) {
  threads = std::max(1, threads);
  // Two frames a thread keep every worker fed while the reader runs ahead.
  slots_.resize(static_cast<std::size_t>(2 * threads));
  for (Slot& s : slots_) {
    s.array = NewVideoArray(width, height);
    s.picture.Resize(width, height);
    free_.push_back(&s);
  }
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

PicturePool::~PicturePool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PicturePool::RethrowFailure() {
  if (failure_) throw *failure_;
}

PicturePool::Slot* PicturePool::Acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !free_.empty() || failure_; });
  RethrowFailure();
  Slot* slot = free_.front();
  free_.pop_front();
  return slot;
}

SAFEARRAY* PicturePool::ArrayOf(Slot* slot) { return slot->array.get(); }

void PicturePool::Submit(Slot* slot, std::string path) {
  {
    std::lock_guard lock(mutex_);
    slot->path = std::move(path);
    queued_.push_back(slot);
  }
  work_.notify_one();
}

void PicturePool::Release(Slot* slot) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(slot);
  }
  freed_.notify_one();
}

long PicturePool::Finish() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return (queued_.empty() && busy_ == 0) || failure_; });
  // A failure stops the others at their next picture.
  freed_.wait(lock, [&] { return busy_ == 0; });
  RethrowFailure();
  return written_;
}

void PicturePool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return stopping_ || (!queued_.empty() && !failure_); });
    if (stopping_ && (queued_.empty() || failure_)) return;
    Slot* slot = queued_.front();
    queued_.pop_front();
    ++busy_;
    lock.unlock();
    std::optional<Failure> failed;
    try {
      PictureFromVideoArray(ArrayBytes(slot->array.get()), &slot->picture);
      WriteImageFile(slot->path, slot->picture, format_);
    } catch (const Failure& f) {
      failed = f;
    } catch (const std::exception& e) {
      failed = Failure(slot->path, e.what());
    }
    lock.lock();
    --busy_;
    if (failed && !failure_) failure_ = std::move(failed);
    if (!failed) ++written_;
    free_.push_back(slot);
    freed_.notify_all();  // readers on several threads may wait
    if (failed) work_.notify_all();
  }
}

}  // namespace kolvat::cli
