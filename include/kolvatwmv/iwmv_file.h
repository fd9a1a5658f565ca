#pragma once
/// @file
/// IWMVFile: the media file object's dual interface, members in slot order
/// (the number after each is its dispatch identifier).
#include "kolvatwmv/class_ids.h"
#include "kolvatwmv/bstr.h"
#include "kolvatwmv/dispatch.h"
#include "kolvatwmv/safearray.h"

namespace kolvat {

/// One Windows Media file, read or written. Create it with CreateWMVFile();
/// it is `Closed` until OpenFile() (then `Reading`) or CreateFile() (then
/// `Writing`), and CloseFile() brings it back.
///
/// Conventions of every member:
/// - Every member returns S_OK on success. A failure returns an HRESULT from
///   0x80040300 to 0x8004030A (the error table, LookupErrorCode()) and leaves
///   error information for the calling thread (TakeErrorDetails(): the fixed
///   description, and beside it the cause when one is known). A null out
///   pointer gives E_POINTER.
/// - Running out of data is no failure: the read members answer S_OK with an
///   empty array or a false flag. A loop must test for that end signal, not
///   for a failure.
/// - Times are milliseconds in 32-bit integers, truncated; frames are counted
///   from 0; sample counts are sample frames (one sample of every channel).
/// - Arrays handed out (`[out] SAFEARRAY**`) are new and belong to the
///   caller, who destroys each with SafeArrayDestroy() (or a SafeArrayPtr).
///   The member overwrites `*pArray` without looking at it: an array passed
///   in there from an earlier call must be destroyed first, or it leaks.
///   Arrays passed in (`[in]`) stay the caller's.
/// - Video arrays: VT_UI1, three dimensions, bounds (0..3, 0..width-1,
///   0..height-1) in SafeArrayCreate()'s order; in memory 4 bytes a pixel
///   (blue, green, red, a fourth byte that is 0 when read and ignored when
///   written), rows of 4 x width bytes, the bottom row of the picture first.
/// - Audio arrays: VT_I2, one dimension, 16-bit samples interleaved by
///   channel (left, right, left, ... for stereo).
/// - Objects are apartment-threaded: call one object from one thread at a
///   time.
struct IWMVFile : IDispatch {
  // Must stay unique among the interfaces of one object, because QueryInterface stops at the first
  // interface whose id matches.
  static constexpr IID iid = IID_IWMVFile;
  using Parent = IDispatch;

  /// Opens a file for reading (1). The array format becomes the file's own
  /// size, frame rate, sample rate and channel count.
  /// @param[in] fileName UTF-16 path; the caller keeps it.
  /// @return S_OK; "Invalid operation." when not `Closed`; "File format
  ///   error." (0x80040304) when the file cannot be read as Windows Media,
  ///   with the cause ("No such file or directory", ...) in the error details.
  virtual HRESULT OpenFile(BSTR fileName) = 0;
  /// Creates a file and starts writing it (2) with the profile chosen by
  /// SetWMVProfileNum() and the array formats set by SetVideoArrayFormat()
  /// and SetAudioArrayFormat().
  /// @param[in] fileName UTF-16 path of the new file.
  /// @return S_OK; "Invalid operation." when not `Closed`; "File access
  ///   error." (0x80040303) when the file cannot be created or the profile
  ///   not set up, with the cause in the error details.
  virtual HRESULT CreateFile(BSTR fileName) = 0;
  /// Ends reading, or finishes the file being written (3). S_OK when nothing
  /// is open; "File access error." when a written file cannot be finished
  /// (the object then stays `Writing`, so the call can be retried).
  virtual HRESULT CloseFile() = 0;
  /// Reads the next sound (4).
  /// @param[in] nSamples sample frames to read, counted at the file's own
  ///   rate (audioFrequency() while reading), also after
  ///   SetAudioArrayFormat(): what comes back is those frames converted, about
  ///   nSamples x array rate / file rate frames. 0 reads one decoded block of
  ///   whatever size. Ignored when InterleavingRate() is above 0: a block
  ///   paced by the video frames read is given instead.
  /// @param[out] pAudio a new audio array in the array format (rate and
  ///   channels of SetAudioArrayFormat()), `frames x channels` elements; the
  ///   caller destroys it. Fewer frames near the end; the end signal is an
  ///   array of 0 elements (also while not reading or without sound).
  /// @return S_OK, at the end too; "Memory error." or "Audio format
  ///   unsupported." on failure.
  virtual HRESULT ReadAudio(LONG nSamples, SAFEARRAY** pAudio) = 0;
  /// Reads the next video frame into a new array (6).
  /// @param[out] pVideo a new video array of the array size
  ///   (SetVideoArrayFormat()), 4 x width x height bytes, bottom row first;
  ///   the caller destroys it. The end signal is a one-dimensional array of
  ///   0 elements (also while not reading or without video).
  /// @return S_OK, at the end too; "Memory error." when no array can be made.
  virtual HRESULT ReadVideo(SAFEARRAY** pVideo) = 0;
  /// Reads the next video frame into an array the caller has (7): no
  /// allocation per frame.
  /// @param[in] pVideo the address of a video array's SAFEARRAY descriptor
  ///   (a `SAFEARRAY*` cast to `BYTE*`), for instance one ReadVideo() handed
  ///   out, whose data holds at least 4 x width x height bytes of the array
  ///   size; it stays the caller's. Nothing is written to a descriptor that
  ///   is not a live video array of that size.
  /// @param[out] Result VARIANT_TRUE when a frame was written; VARIANT_FALSE
  ///   is the end signal (the array is left as it was).
  virtual HRESULT ReadVideoFast(BYTE* pVideo, VARIANT_BOOL* Result) = 0;
  /// Hands sound to the file being written (8), timed after the sample
  /// frames written before it.
  /// @param[in] pAudio the address of the caller's audio array: VT_I2, one
  ///   dimension, interleaved samples in whole frames of the channel count of
  ///   SetAudioArrayFormat(); it stays the caller's.
  /// @return S_OK (also, doing nothing, for a profile without sound);
  ///   "Invalid operation." when not `Writing`; "Memory error." or "File
  ///   access error." on failure.
  virtual HRESULT WriteAudio(SAFEARRAY** pAudio) = 0;
  /// Hands one frame to the file being written (10), at time frames written
  /// x 1000 / frame rate ms.
  /// @param[in] pVideo the address of the caller's video array (4 bytes a
  ///   pixel, bottom row first); another size than the array format is
  ///   stretched to it (ResizingMode()). It stays the caller's.
  /// @return S_OK (also, doing nothing, for a profile without video);
  ///   "Invalid operation." when not `Writing`; "Memory error." or "File
  ///   access error." on failure.
  virtual HRESULT WriteVideo(SAFEARRAY** pVideo) = 0;
  /// WriteVideo() with the array's descriptor address passed as in
  /// ReadVideoFast() (11).
  /// @param[in] pVideo a `SAFEARRAY*` of a video array cast to `BYTE*`.
  virtual HRESULT WriteVideoFast(BYTE* pVideo) = 0;
  /// Moves the read position to the frame shown at a time (12), the sound
  /// with it.
  /// @param[in] timePos ms from the file's start; past the end: the last
  ///   frame.
  /// @return S_OK; "Invalid operation." when not `Reading`.
  virtual HRESULT Seek(LONG timePos) = 0;
  /// Moves the read position to a file frame (13), the sound with it.
  /// @param[in] framePos the file frame, from 0; past the end: the last one.
  /// @return S_OK; "Invalid operation." when not `Reading`; "File format
  ///   error." when the file cannot be positioned.
  virtual HRESULT SeekToFrame(LONG framePos) = 0;
  /// Moves the read position to the frame shown at a sound position (14):
  /// the sound lands where that frame does, not at samplePos itself.
  /// @param[in] samplePos sample frames at the file's rate.
  /// @return S_OK; "Invalid operation." when not `Reading` or without sound.
  virtual HRESULT SeekToSample(LONG samplePos) = 0;
  /// The rate and channel count of the audio arrays read, or of those
  /// written when called while `Closed` (15).
  /// @param[in] Frequency samples per second (Hz).
  /// @param[in] Channels channel count.
  /// @return S_OK; "Invalid operation." while writing, or while reading once
  ///   a video frame has been read.
  virtual HRESULT SetAudioArrayFormat(LONG Frequency, LONG Channels) = 0;
  /// The size and rate of the video arrays read (frames are stretched, and
  /// repeated or dropped to keep the file's time), or of those written when
  /// called while `Closed` (16).
  /// @param[in] Width pixels.
  /// @param[in] Height pixels.
  /// @param[in] frameRate frames per second.
  /// @return S_OK; "Invalid operation." while writing, or while reading once
  ///   a frame has been read.
  virtual HRESULT SetVideoArrayFormat(LONG Width, LONG Height, double frameRate) = 0;
  /// Whether a file starts with the ASF signature (20), in any state.
  /// @param[in] fileName UTF-16 path.
  /// @param[out] Result VARIANT_TRUE or VARIANT_FALSE.
  /// @return S_OK; "File access error." (0x80040303) when the file cannot be
  ///   opened, with the cause ("No such file or directory") in the error
  ///   details.
  virtual HRESULT IsWMVFile(BSTR fileName, VARIANT_BOOL* Result) = 0;
  /// Passes over array frames as ReadVideo() would read them (25).
  /// @param[in] nFrames array frames, not negative; stops at the last frame.
  /// @return S_OK; "Invalid operation." for a negative count.
  virtual HRESULT SkipVideo(LONG nFrames) = 0;
  /// Passes over sound (26).
  /// @param[in] nSamples sample frames at the file's rate; -1 brings the
  ///   sound to the video's position.
  /// @return S_OK, or ReadAudio()'s failure unchanged.
  virtual HRESULT SkipAudio(LONG nSamples) = 0;
  /// @param[out] pVal whether the open file, or else the selected profile,
  ///   has sound (30).
  virtual HRESULT get_hasAudio(VARIANT_BOOL* pVal) = 0;
  /// Accepts any value and changes nothing (30).
  virtual HRESULT put_hasAudio(VARIANT_BOOL newVal) = 0;
  /// @param[out] pVal always 0 (31).
  virtual HRESULT get_audioFormatTag(LONG* pVal) = 0;
  /// @param[out] pVal channels of the open file's sound, or of the selected
  ///   profile (32).
  virtual HRESULT get_audioChannels(LONG* pVal) = 0;
  /// @param[out] pVal sample rate in Hz of the open file's sound, or of the
  ///   selected profile (33).
  virtual HRESULT get_audioFrequency(LONG* pVal) = 0;
  /// @param[out] pVal bits per second of the sound stream (34).
  virtual HRESULT get_audioBitrate(LONG* pVal) = 0;
  /// @param[out] pVal the sound position in ms (35).
  virtual HRESULT get_audioCurrentTime(LONG* pVal) = 0;
  /// @param[out] pVal the sound position in sample frames at the file's rate
  ///   (36); while writing, the frames written.
  virtual HRESULT get_audioCurrentSample(LONG* pVal) = 0;
  /// @param[out] pVal the sound's length in ms (37).
  virtual HRESULT get_audioDuration(LONG* pVal) = 0;
  /// @param[out] pVal the sound's length in sample frames at the file's rate
  ///   (38).
  virtual HRESULT get_audioSamplesCount(LONG* pVal) = 0;
  /// @param[out] pVal "Windows Media Audio", a new BSTR the caller frees with
  ///   SysFreeString() (39).
  virtual HRESULT get_audioCodecName(BSTR* pVal) = 0;
  /// @param[out] pVal whether the open file, or else the selected profile,
  ///   has video (40).
  virtual HRESULT get_hasVideo(VARIANT_BOOL* pVal) = 0;
  /// Accepts any value and changes nothing (40).
  virtual HRESULT put_hasVideo(VARIANT_BOOL newVal) = 0;
  /// @param[out] pVal the video's length in ms (41).
  virtual HRESULT get_videoDuration(LONG* pVal) = 0;
  /// @param[out] pVal the file frames of the video (42).
  virtual HRESULT get_videoFramesCount(LONG* pVal) = 0;
  /// @param[out] pVal the file's frame rate in frames per second, or the
  ///   selected profile's (43).
  virtual HRESULT get_videoFrameRate(double* pVal) = 0;
  /// @param[out] pVal the file's picture width in pixels, or the selected
  ///   profile's (44).
  virtual HRESULT get_videoWidth(LONG* pVal) = 0;
  /// @param[out] pVal the file's picture height in pixels, or the selected
  ///   profile's (45).
  virtual HRESULT get_videoHeight(LONG* pVal) = 0;
  /// @param[out] pVal the video position in ms (46).
  virtual HRESULT get_videoCurrentTime(LONG* pVal) = 0;
  /// @param[out] pVal the next file frame to be read (47); while writing, the
  ///   frames written.
  virtual HRESULT get_videoCurrentFrame(LONG* pVal) = 0;
  /// @param[out] pVal bits per second of the video stream (48).
  virtual HRESULT get_videoBitrate(LONG* pVal) = 0;
  /// @param[out] pVal "Windows Media Video", a new BSTR the caller frees with
  ///   SysFreeString() (49).
  virtual HRESULT get_videoCodecName(BSTR* pVal) = 0;
  /// Replaces the profile catalogue with a collection file's profiles (50).
  /// @param[in] profileFileName UTF-16 path; "" loads the system catalogue.
  /// @return S_OK; "Unexpected error." when the file cannot be loaded (the
  ///   catalogue is then empty).
  virtual HRESULT LoadWMVProfileFile(BSTR profileFileName) = 0;
  /// Selects the profile CreateFile() writes with (51).
  /// @param[in] nProfile number in the catalogue, from 1; a number out of
  ///   range is brought to the nearest end.
  /// @return S_OK; "Invalid operation." when not `Closed`; "Unexpected
  ///   error." when the catalogue is empty or the runtime refuses the
  ///   profile.
  virtual HRESULT SetWMVProfileNum(LONG nProfile) = 0;
  /// @param[out] pVal the selected profile's number (52).
  virtual HRESULT GetWMVProfileNum(LONG* pVal) = 0;
  /// @param[out] pVal the profiles in the catalogue (53).
  virtual HRESULT GetWMVProfileCount(LONG* pVal) = 0;
  /// @param[out] pVal the selected profile's name, a new BSTR the caller
  ///   frees with SysFreeString() (54).
  virtual HRESULT GetWMVProfileName(BSTR* pVal) = 0;
  /// @param[out] pVal whether the video of the file opened last had a frame
  ///   duration of its own (55).
  virtual HRESULT IsWMVFileIndexed(VARIANT_BOOL* pVal) = 0;
  /// @param[out] pVal array frames per ReadAudio() block when sound is paced
  ///   by video; 0 or below: not paced (80).
  virtual HRESULT get_InterleavingRate(LONG* pVal) = 0;
  /// @param[in] newVal see get_InterleavingRate() (80).
  virtual HRESULT put_InterleavingRate(LONG newVal) = 0;
  /// @param[out] pVal 1: bilinear stretching; any other value: nearest pixel
  ///   (81).
  virtual HRESULT get_ResizingMode(LONG* pVal) = 0;
  /// @param[in] newVal see get_ResizingMode() (81).
  virtual HRESULT put_ResizingMode(LONG newVal) = 0;
  /// @param[out] pVal the file frame count, as videoFramesCount (90): every
  ///   frame counts as a key frame at this interface.
  virtual HRESULT GetKeyFrameCount(LONG* pVal) = 0;
  /// @param[in] keyFrameIndex any index.
  /// @param[out] pVal always -1 (91).
  virtual HRESULT GetKeyFrameNum(LONG keyFrameIndex, LONG* pVal) = 0;
  /// @param[in] nFrame any file frame.
  /// @param[out] pVal always VARIANT_TRUE (92).
  virtual HRESULT IsKeyFrame(LONG nFrame, VARIANT_BOOL* pVal) = 0;

 protected:
  ~IWMVFile() = default;  // released, never deleted
};

}  // namespace kolvat
