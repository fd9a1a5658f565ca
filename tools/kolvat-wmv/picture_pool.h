#pragma once
// Pictures written on a pool of threads while the next frames are read:
// picture encoding (PNG above all) costs far more than decoding, so one
// thread would leave the reader waiting. Each slot owns a video array that
// the reader fills in place and a picture it is converted into, so nothing
// is allocated per frame here; frames keep their numbers, so the files come
// out in order whichever thread finishes first.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "failure.h"
#include "image_file.h"
#include "library.h"
#include "picture.h"

namespace kolvat::cli {

class PicturePool {
 public:
  struct Slot {
    SafeArrayPtr array;
    Picture picture;
    std::string path;
  };

  PicturePool(int width, int height, ImageFormat format, int threads);
  ~PicturePool();  // waits for the pictures under way
  PicturePool(const PicturePool&) = delete;
  PicturePool& operator=(const PicturePool&) = delete;

  // A free slot, whose video array the next frame is read into (waits for
  // one). Rethrows the first failure of a worker. Readers on several threads
  // may each hold slots.
  Slot* Acquire();
  static SAFEARRAY* ArrayOf(Slot* slot);
  // Hands the slot's frame to a worker, to be written to `path`.
  void Submit(Slot* slot, std::string path);
  // Gives back a slot unused.
  void Release(Slot* slot);
  // Waits for every picture; rethrows the first failure. Returns how many
  // were written.
  long Finish();

 private:
  void Work();
  void RethrowFailure();

  ImageFormat pictureFormat;
  std::vector<Slot> slots;
  std::vector<std::thread> workers;
  std::mutex stateMutex;
  // Workers wait for pictures to write, the reader for free slots; apart,
  // so that each event wakes only those it concerns.
  std::condition_variable work, freed;
  std::deque<Slot*> free, queued;
  long busy = 0, written = 0;
  bool stopping = false;
  std::optional<Failure> failure;
};

}  // namespace kolvat::cli
