/*
 * Declares the contract through which a client loads and saves profiles by file name, adds,
 * updates or deletes them, and reads or sets their video and audio settings. It holds no state and
 * no code: an implementing class supplies both. Results come back through the pVal pointers, while
 * the returned HRESULT carries success or failure.
 */
#pragma once
// IKolvatProfileManager: the profile manager's dual interface, members in
// slot order with their dispatch identifiers.
#include "kolvatwmv/class_ids.h"
#include "kolvatwmv/bstr.h"
#include "kolvatwmv/dispatch.h"

namespace kolvat {

// C++ callers reach a member by its position in the virtual table, so inserting, removing or
// reordering one breaks clients that are not rebuilt.
struct IKolvatProfileManager : IDispatch {
  // IidOf reads this id when ComImpl matches a QueryInterface request, and Parent makes the match
  // go on to IDispatch's id.
  static constexpr IID iid = IID_IKolvatProfileManager;
  using Parent = IDispatch;

  virtual HRESULT LoadProfiles(BSTR fileName) = 0;              // 1
  virtual HRESULT SaveProfiles(BSTR fileName) = 0;              // 2
  virtual HRESULT AddProfile() = 0;                             // 3
  virtual HRESULT DeleteProfile(LONG ProfileIndex) = 0;         // 4
  virtual HRESULT UpdateProfile(LONG ProfileIndex) = 0;         // 5
  // Getter and setter are one property to a dispatch caller, hence the shared identifier 11, yet
  // they fill two slots.
  virtual HRESULT get_profileNum(LONG* pVal) = 0;               // 11
  virtual HRESULT put_profileNum(LONG newVal) = 0;              // 11
  virtual HRESULT get_profileVersion(LONG* pVal) = 0;           // 12
  virtual HRESULT put_profileVersion(LONG newVal) = 0;          // 12
  virtual HRESULT get_profileName(BSTR* pVal) = 0;              // 13
  virtual HRESULT put_profileName(BSTR newVal) = 0;             // 13
  virtual HRESULT get_profileCount(LONG* pVal) = 0;             // 14
  virtual HRESULT get_videoWidth(LONG* pVal) = 0;               // 15
  virtual HRESULT put_videoWidth(LONG newVal) = 0;              // 15
  virtual HRESULT get_videoHeight(LONG* pVal) = 0;              // 16
  virtual HRESULT put_videoHeight(LONG newVal) = 0;             // 16
  virtual HRESULT get_videoFrameRate(double* pVal) = 0;         // 17
  virtual HRESULT put_videoFrameRate(double newVal) = 0;        // 17
  virtual HRESULT get_videoBitrate(LONG* pVal) = 0;             // 18
  virtual HRESULT put_videoBitrate(LONG newVal) = 0;            // 18
  virtual HRESULT get_videoSecPerKey(LONG* pVal) = 0;           // 19
  virtual HRESULT put_videoSecPerKey(LONG newVal) = 0;          // 19
  // VARIANT_TRUE is -1, so comparing the result with C++ true, which is 1, fails; compare with
  // VARIANT_FALSE instead.
  virtual HRESULT get_hasVideo(VARIANT_BOOL* pVal) = 0;         // 20
  virtual HRESULT put_hasVideo(VARIANT_BOOL newVal) = 0;        // 20
  virtual HRESULT get_audioFrequency(LONG* pVal) = 0;           // 31
  virtual HRESULT put_audioFrequency(LONG newVal) = 0;          // 31
  virtual HRESULT get_audioChannels(LONG* pVal) = 0;            // 32
  virtual HRESULT put_audioChannels(LONG newVal) = 0;           // 32
  virtual HRESULT get_audioBitrate(LONG* pVal) = 0;             // 33
  virtual HRESULT put_audioBitrate(LONG newVal) = 0;            // 33
  virtual HRESULT get_hasAudio(VARIANT_BOOL* pVal) = 0;         // 34
  virtual HRESULT put_hasAudio(VARIANT_BOOL newVal) = 0;        // 34
};

}  // namespace kolvat
