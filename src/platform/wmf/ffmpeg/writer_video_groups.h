#pragma once
// Key-frame groups encoded side by side: every group starts with a key
// frame on an encoder of its own (a few encoders, each taking every Nth
// group), and the packets come back in the order the pictures went in.
// The caller's thread converts pictures and writes packets; the workers
// only encode. For encoders that hand out one packet per picture at once
// (no reordering), which WMV1 and WMV2 do.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wmf/ffmpeg/writer_av.h"

namespace kolvat::ffmpeg {

class GroupEncoders {
 public:
  using OpenEncoder = std::function<HRESULT(AvPtr<AVCodecContext>*)>;
  using PacketSink = std::function<HRESULT(AVPacket*)>;  // takes the packet's contents

  GroupEncoders() = default;
  GroupEncoders(const GroupEncoders&) = delete;
  GroupEncoders& operator=(const GroupEncoders&) = delete;
  ~GroupEncoders();  // stops the workers, whatever they still hold

  // `groupFrames`: the most pictures a group holds (the key-frame spacing).
  // `pictureBytes` bounds the pictures held: a few groups per worker.
  [[nodiscard]] HRESULT Start(int threads, int groupFrames, int width, int height, std::size_t pictureBytes,
                              const OpenEncoder& open, PacketSink sink);

  // A picture to fill, waiting for one to come free; nullptr after a
  // failure (Failure() tells it) or when out of memory.
  [[nodiscard]] AVFrame* TakePicture();
  // Queues the filled picture (its pts and picture type set); a new group
  // starts with it when `keyFrame` or when the group is full. Writes the
  // packets that are ready. Fails with the first failure of any worker.
  [[nodiscard]] HRESULT Submit(AVFrame* picture, bool keyFrame);
  // A picture taken and not to be encoded after all.
  void GiveBack(AVFrame* picture);
  // Waits for every queued picture and writes the rest of the packets.
  [[nodiscard]] HRESULT Finish();
  HRESULT Failure();

 private:
  struct Item {
    int picture = -1;
    int group = -1;
  };
  struct Group {
    std::vector<AvPtr<AVPacket>> packets;  // filled by its worker in order
    int worker = 0;
    int submitted = 0, encoded = 0, produced = 0, written = 0;
    bool closed = false;  // takes no more pictures
    bool done = false;    // closed and every picture encoded
  };
  struct Worker {
    AvPtr<AVCodecContext> ctx;
    std::vector<Item> queue;  // a ring: at most every picture
    std::size_t head = 0, count = 0;
    int pendingGroups = 0;  // assigned and not fully encoded
    std::int64_t ownClock = 0;  // the pictures it has encoded
    // Pictures of its first group coded once in advance and kept, to be
    // coded again for the file (see Run).
    std::vector<Item> rehearsed;
    bool rehearsing = false;
    // Where rehearsal packets go: one per worker, since several workers
    // rehearse at once and FFmpeg writes into it off the lock.
    AvPtr<AVPacket> scratch;
    std::thread thread;
  };

  void Run(int index);
  HRESULT EncodeOne(Worker& w, AVFrame* picture, Group& g, int slot);
  HRESULT Rehearse(Worker& w, AVFrame* picture);
  void Finished(const Item& item, HRESULT hr);  // under the lock
  bool RehearsalOver(const Worker& w) const;
  // Writes what the oldest groups have ready; the lock is let go around each write.
  HRESULT WriteReady(std::unique_lock<std::mutex>& lock);
  HRESULT OpenGroup(std::unique_lock<std::mutex>& lock);
  void MarkDoneIfComplete(Group& g);
  void Stop();

  std::mutex mu;
  std::condition_variable workReady, progress;
  std::vector<Worker> workers;
  std::vector<AvPtr<AVFrame>> pictures;
  std::vector<int> freePictures;  // a ring of picture numbers
  std::size_t freeHead = 0, freeCount = 0;
  int takenPicture = -1;  // handed out by TakePicture, not yet submitted
  std::vector<Group> groups;  // a ring, oldest first from groupHead
  std::size_t groupHead = 0, groupCount = 0;
  int groupFrames = 0;
  int currentGroup = -1;  // the group taking pictures, -1 before the first
  std::int64_t groupsStarted = 0;
  int perWorker = 2;  // groups in flight per worker
  std::size_t rehearsal = 0;  // pictures each later worker codes in advance
  HRESULT failure = S_OK;
  bool stopping = false;
  PacketSink sink;
};

}  // namespace kolvat::ffmpeg
