#pragma once
// Key-frame groups encoded side by side: every group starts with a key
// frame on an encoder of its own (a few encoders, each taking every Nth
// group), and the packets come back in the order the pictures went in.
// The caller's thread copies each input picture as it comes and writes the
// packets; the workers convert the copies to the encoder's format (a scaler
// each; any worker converts the oldest copy first, so that copies are soon
// free again) and encode them. For encoders that hand out one packet per picture at once
// (no reordering), which WMV1 and WMV2 do.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/memory/codec_memory.h"
#include "platform/wmf/ffmpeg/writer_av.h"
#include "platform/wmf/ffmpeg/writer_plan.h"

namespace kolvat::ffmpeg {

class GroupEncoders {
 public:
  using OpenEncoder = std::function<HRESULT(AvPtr<AVCodecContext>*)>;
  using PacketSink = std::function<HRESULT(AVPacket*)>;  // takes the packet's contents

  GroupEncoders() = default;
  GroupEncoders(const GroupEncoders&) = delete;
  GroupEncoders& operator=(const GroupEncoders&) = delete;
  ~GroupEncoders();  // stops the workers, whatever they still hold

  // `groupFrames`: the most pictures a group holds (the key-frame spacing);
  // pictures come in as `input` describes and are encoded at width x height,
  // converted in two slices split at picture row `splitRow`, as the
  // one-thread write converts them (the scaler's output depends on it).
  // The pictures held are bounded: a few groups per worker, within a budget.
  [[nodiscard]] HRESULT Start(int threads, int groupFrames, const VideoInputFormat& input, int splitRow, int width,
                              int height, const OpenEncoder& open, PacketSink sink);

  // A picture to fill, waiting for one to come free; nullptr after a
  // failure (Failure() tells it). Its pts, picture type and quality are the
  // caller's to set; its input, where the sample's bytes go, is Input().
  [[nodiscard]] AVFrame* TakePicture();
  // The taken picture's input memory: the sample's minBytes bytes, laid out
  // as the input format says, with room after them for the scaler's reads.
  [[nodiscard]] std::uint8_t* Input(AVFrame* picture);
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
    // Where rehearsal packets go, and the scaler of its pictures: one each
    // per worker, since FFmpeg writes into them off the lock.
    AvPtr<AVPacket> scratch;
    AvPtr<SwsContext> scaler;
    std::thread thread;
  };

  void Run(int index);
  // Converts the picture's input copy, unless done or under way (then waits
  // for it); called and returning with the lock held.
  HRESULT Convert(Worker& w, int picture, std::unique_lock<std::mutex>& lock);
  // The oldest picture submitted and not yet converted, -1 when none.
  int NextToConvert();
  void FreeInput(int picture);
  HRESULT EncodeOne(Worker& w, int picture, Group& g, int slot);
  HRESULT Rehearse(Worker& w, int picture);
  void Finished(const Item& item, HRESULT hr);  // under the lock
  bool RehearsalOver(const Worker& w) const;
  // Writes what the oldest groups have ready; the lock is let go around each write.
  HRESULT WriteReady(std::unique_lock<std::mutex>& lock);
  HRESULT OpenGroup(std::unique_lock<std::mutex>& lock);
  void MarkDoneIfComplete(Group& g);
  void Stop();

  std::mutex mu;
  std::condition_variable workReady, progress, convertedCv;
  std::vector<Worker> workers;
  std::vector<AvPtr<AVFrame>> pictures;
  // The samples as they came: fewer copies than pictures, each held only
  // until a worker has converted it into its picture.
  VideoInputFormat inputFormat;
  int splitRow = 0;
  std::vector<CodecBuffer> inputs;
  std::vector<int> freeInputs;  // a ring of input numbers
  std::size_t freeInputHead = 0, freeInputCount = 0;
  enum State : char { kRaw, kConverting, kConverted };
  std::vector<int> inputOf;   // per picture: its input copy while it has one, else -1
  std::vector<char> state;    // per picture
  std::vector<int> toConvert;  // a ring of pictures in the order submitted
  std::size_t convertHead = 0, convertCount = 0;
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
