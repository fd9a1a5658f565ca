#pragma once
/// @file
/// IKolvatProfileManager: the profile manager's dual interface, members in
/// slot order (the number after each is its dispatch identifier).
#include "kolvatwmv/class_ids.h"
#include "kolvatwmv/bstr.h"
#include "kolvatwmv/dispatch.h"

namespace kolvat {

/// A collection of custom encoding profiles (up to 1000), loaded from and
/// saved to a profile collection file, built from a few plain settings.
/// Create it with CreateKolvatProfileManager().
///
/// The getters show the stored profile selected by profileNum (entries count
/// from 0); the setters write the settings that only AddProfile() and
/// UpdateProfile() read. S_FALSE means "not done": a load, save or build
/// that did not happen, or a getter with nothing to show (its out value is
/// then left as it was). A caller that needs the work done must test for
/// S_FALSE, not only for FAILED(). Failures that carry error information
/// give 0x8004FFF6 "Unknown Error". BSTRs handed out are new and the caller
/// frees them with SysFreeString(); BSTRs passed in stay the caller's.
struct IKolvatProfileManager : IDispatch {
  // IidOf reads this id when ComImpl matches a QueryInterface request, and Parent makes the match
  // go on to IDispatch's id.
  static constexpr IID iid = IID_IKolvatProfileManager;
  using Parent = IDispatch;

  /// Replaces the collection by a file's profiles (1).
  /// @param[in] fileName UTF-16 path of a "<PRX>" collection file.
  /// @return S_OK when loaded; S_FALSE when the file is missing, unreadable
  ///   or no collection (the collection is then empty).
  virtual HRESULT LoadProfiles(BSTR fileName) = 0;
  /// Writes the collection to a file (2).
  /// @param[in] fileName UTF-16 path.
  /// @return S_OK when written; S_FALSE when the file cannot be created or
  ///   the runtime refuses a profile (nothing, or only part, was written).
  virtual HRESULT SaveProfiles(BSTR fileName) = 0;
  /// Builds a profile from the settings and appends it (3).
  /// @return S_OK when built; S_FALSE when the runtime refused a step
  ///   (profileCount unchanged); 0x8004FFF6 when no codec fits.
  virtual HRESULT AddProfile() = 0;
  /// Removes a stored profile and closes the gap (4).
  /// @param[in] ProfileIndex entry from 0; one outside the collection changes
  ///   nothing.
  virtual HRESULT DeleteProfile(LONG ProfileIndex) = 0;
  /// Builds a profile from the settings into an entry (5).
  /// @param[in] ProfileIndex entry from 0.
  /// @return S_OK when built; S_FALSE when the runtime refused a step.
  virtual HRESULT UpdateProfile(LONG ProfileIndex) = 0;
  /// @param[out] pVal the entry the getters show, from 0 (11).
  virtual HRESULT get_profileNum(LONG* pVal) = 0;
  /// @param[in] newVal the entry the getters show; not checked (11).
  virtual HRESULT put_profileNum(LONG newVal) = 0;
  /// @param[out] pVal the shown profile's codec generation: 1 for version 8,
  ///   2 for version 9, 0 otherwise (12); S_FALSE when the runtime cannot
  ///   read it.
  virtual HRESULT get_profileVersion(LONG* pVal) = 0;
  /// @param[in] newVal the next build's generation (12).
  virtual HRESULT put_profileVersion(LONG newVal) = 0;
  /// @param[out] pVal the shown profile's name, a new BSTR (13); S_FALSE
  ///   when the runtime is unavailable.
  virtual HRESULT get_profileName(BSTR* pVal) = 0;
  /// @param[in] newVal the next build's name, copied up to its first NUL;
  ///   null: none (13).
  virtual HRESULT put_profileName(BSTR newVal) = 0;
  /// @param[out] pVal the number of stored profiles (14).
  virtual HRESULT get_profileCount(LONG* pVal) = 0;
  /// @param[out] pVal the shown profile's frame width in pixels (15).
  virtual HRESULT get_videoWidth(LONG* pVal) = 0;
  /// @param[in] newVal frame width in pixels, stored rounded toward 0 to a
  ///   multiple of 16 (330 is stored as 320) (15).
  virtual HRESULT put_videoWidth(LONG newVal) = 0;
  /// @param[out] pVal the shown profile's frame height in pixels (16).
  virtual HRESULT get_videoHeight(LONG* pVal) = 0;
  /// @param[in] newVal frame height in pixels, rounded as put_videoWidth()
  ///   (16).
  virtual HRESULT put_videoHeight(LONG newVal) = 0;
  /// @param[out] pVal the shown profile's frames per second (17).
  virtual HRESULT get_videoFrameRate(double* pVal) = 0;
  /// @param[in] newVal frames per second (17).
  virtual HRESULT put_videoFrameRate(double newVal) = 0;
  /// @param[out] pVal the shown profile's video bits per second (18).
  virtual HRESULT get_videoBitrate(LONG* pVal) = 0;
  /// @param[in] newVal video bits per second (18).
  virtual HRESULT put_videoBitrate(LONG newVal) = 0;
  /// @param[out] pVal the shown profile's seconds between key frames (19).
  virtual HRESULT get_videoSecPerKey(LONG* pVal) = 0;
  /// @param[in] newVal seconds between key frames (19).
  virtual HRESULT put_videoSecPerKey(LONG newVal) = 0;
  /// @param[out] pVal whether the shown profile has video (20).
  virtual HRESULT get_hasVideo(VARIANT_BOOL* pVal) = 0;
  /// @param[in] newVal whether the next build has video: any nonzero value is
  ///   true (20).
  virtual HRESULT put_hasVideo(VARIANT_BOOL newVal) = 0;
  /// @param[out] pVal the shown profile's sample rate in Hz (31).
  virtual HRESULT get_audioFrequency(LONG* pVal) = 0;
  /// @param[in] newVal sample rate in Hz; a build takes the nearest format
  ///   the codec has (31).
  virtual HRESULT put_audioFrequency(LONG newVal) = 0;
  /// @param[out] pVal the shown profile's channel count (32).
  virtual HRESULT get_audioChannels(LONG* pVal) = 0;
  /// @param[in] newVal 1 or 2; any other value stores 1 (32).
  virtual HRESULT put_audioChannels(LONG newVal) = 0;
  /// @param[out] pVal the shown profile's audio bits per second (33).
  virtual HRESULT get_audioBitrate(LONG* pVal) = 0;
  /// @param[in] newVal audio bits per second; a build takes the nearest
  ///   format the codec has (33).
  virtual HRESULT put_audioBitrate(LONG newVal) = 0;
  /// @param[out] pVal whether the shown profile has sound (34).
  virtual HRESULT get_hasAudio(VARIANT_BOOL* pVal) = 0;
  /// @param[in] newVal whether the next build has sound: any nonzero value is
  ///   true (34).
  virtual HRESULT put_hasAudio(VARIANT_BOOL newVal) = 0;

 protected:
  ~IKolvatProfileManager() = default;  // released, never deleted
};

}  // namespace kolvat
