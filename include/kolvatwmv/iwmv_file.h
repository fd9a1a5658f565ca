/*
 * Declares the contract for one media file object: a client opens or creates a file by name, moves
 * audio and video through it as SAFEARRAYs, seeks or skips, and closes it. Properties describe the
 * streams, and a further group of members deals with WMV profiles, interleaving, resizing and key
 * frames. There is no state or code here; an implementing class supplies both. Payloads come back
 * through pointer parameters, since the return value is taken by the HRESULT.
 */
#pragma once
// IWMVFile: the media file object's dual interface, members in slot order.
#include "kolvatwmv/class_ids.h"
#include "kolvatwmv/bstr.h"
#include "kolvatwmv/dispatch.h"
#include "kolvatwmv/safearray.h"

namespace kolvat {

// Slot order is the binary contract for C++ callers, while the trailing numbers serve dispatch
// callers. The two are independent: identifiers have gaps, such as 4 to 6 and 26 to 30, so neither
// can be worked out from the other.
struct IWMVFile : IDispatch {
  // Must stay unique among the interfaces of one object, because QueryInterface stops at the first
  // interface whose id matches.
  static constexpr IID iid = IID_IWMVFile;
  using Parent = IDispatch;

  virtual HRESULT OpenFile(BSTR fileName) = 0;                                    // 1
  virtual HRESULT CreateFile(BSTR fileName) = 0;                                  // 2
  virtual HRESULT CloseFile() = 0;                                                // 3
  // Takes the address of an array pointer, one level of indirection more than ReadVideoFast, which
  // is given the descriptor's own address.
  virtual HRESULT ReadAudio(LONG nSamples, SAFEARRAY** pAudio) = 0;               // 4
  virtual HRESULT ReadVideo(SAFEARRAY** pVideo) = 0;                              // 6
  // pVideo is the address of a video array's SAFEARRAY descriptor.
  virtual HRESULT ReadVideoFast(BYTE* pVideo, VARIANT_BOOL* Result) = 0;          // 7
  // The array goes in by the address of its pointer as well, so a caller holding a SAFEARRAY*
  // passes the address of that variable.
  virtual HRESULT WriteAudio(SAFEARRAY** pAudio) = 0;                             // 8
  virtual HRESULT WriteVideo(SAFEARRAY** pVideo) = 0;                             // 10
  virtual HRESULT WriteVideoFast(BYTE* pVideo) = 0;                               // 11
  virtual HRESULT Seek(LONG timePos) = 0;                                         // 12
  virtual HRESULT SeekToFrame(LONG framePos) = 0;                                 // 13
  virtual HRESULT SeekToSample(LONG samplePos) = 0;                               // 14
  virtual HRESULT SetAudioArrayFormat(LONG Frequency, LONG Channels) = 0;         // 15
  virtual HRESULT SetVideoArrayFormat(LONG Width, LONG Height, double frameRate) = 0;  // 16
  virtual HRESULT IsWMVFile(BSTR fileName, VARIANT_BOOL* Result) = 0;             // 20
  virtual HRESULT SkipVideo(LONG nFrames) = 0;                                    // 25
  virtual HRESULT SkipAudio(LONG nSamples) = 0;                                   // 26
  // Unlike the other audio properties of this interface, this one has a setter; the pair shares
  // identifier 30 but takes two slots.
  virtual HRESULT get_hasAudio(VARIANT_BOOL* pVal) = 0;                           // 30
  virtual HRESULT put_hasAudio(VARIANT_BOOL newVal) = 0;                          // 30
  // Identifiers do not carry over between interfaces: 31 is the format tag here but audioFrequency
  // in IKolvatProfileManager, and 34 is audioBitrate here but hasAudio there.
  virtual HRESULT get_audioFormatTag(LONG* pVal) = 0;                             // 31
  virtual HRESULT get_audioChannels(LONG* pVal) = 0;                              // 32
  virtual HRESULT get_audioFrequency(LONG* pVal) = 0;                             // 33
  virtual HRESULT get_audioBitrate(LONG* pVal) = 0;                               // 34
  virtual HRESULT get_audioCurrentTime(LONG* pVal) = 0;                           // 35
  virtual HRESULT get_audioCurrentSample(LONG* pVal) = 0;                         // 36
  virtual HRESULT get_audioDuration(LONG* pVal) = 0;                              // 37
  virtual HRESULT get_audioSamplesCount(LONG* pVal) = 0;                          // 38
  virtual HRESULT get_audioCodecName(BSTR* pVal) = 0;                             // 39
  virtual HRESULT get_hasVideo(VARIANT_BOOL* pVal) = 0;                           // 40
  virtual HRESULT put_hasVideo(VARIANT_BOOL newVal) = 0;                          // 40
  virtual HRESULT get_videoDuration(LONG* pVal) = 0;                              // 41
  virtual HRESULT get_videoFramesCount(LONG* pVal) = 0;                           // 42
  // A double keeps a fractional rate such as 29.97, which a LONG would cut to 29.
  virtual HRESULT get_videoFrameRate(double* pVal) = 0;                           // 43
  virtual HRESULT get_videoWidth(LONG* pVal) = 0;                                 // 44
  virtual HRESULT get_videoHeight(LONG* pVal) = 0;                                // 45
  virtual HRESULT get_videoCurrentTime(LONG* pVal) = 0;                           // 46
  virtual HRESULT get_videoCurrentFrame(LONG* pVal) = 0;                          // 47
  virtual HRESULT get_videoBitrate(LONG* pVal) = 0;                               // 48
  virtual HRESULT get_videoCodecName(BSTR* pVal) = 0;                             // 49
  virtual HRESULT LoadWMVProfileFile(BSTR profileFileName) = 0;                   // 50
  virtual HRESULT SetWMVProfileNum(LONG nProfile) = 0;                            // 51
  // A plain method rather than a property getter, so it has its own identifier, 52, instead of
  // sharing 51 with SetWMVProfileNum.
  virtual HRESULT GetWMVProfileNum(LONG* pVal) = 0;                               // 52
  virtual HRESULT GetWMVProfileCount(LONG* pVal) = 0;                             // 53
  virtual HRESULT GetWMVProfileName(BSTR* pVal) = 0;                              // 54
  virtual HRESULT IsWMVFileIndexed(VARIANT_BOOL* pVal) = 0;                       // 55
  virtual HRESULT get_InterleavingRate(LONG* pVal) = 0;                           // 80
  virtual HRESULT put_InterleavingRate(LONG newVal) = 0;                          // 80
  virtual HRESULT get_ResizingMode(LONG* pVal) = 0;                               // 81
  virtual HRESULT put_ResizingMode(LONG newVal) = 0;                              // 81
  virtual HRESULT GetKeyFrameCount(LONG* pVal) = 0;                               // 90
  virtual HRESULT GetKeyFrameNum(LONG keyFrameIndex, LONG* pVal) = 0;             // 91
  virtual HRESULT IsKeyFrame(LONG nFrame, VARIANT_BOOL* pVal) = 0;                // 92
};

}  // namespace kolvat
