// Late-bound access to the profile manager: its member table, in slot order.
#include "profiles/kolvat_profile_manager.h"

namespace kolvat {

namespace {

using K = IKolvatProfileManager;

// The static is built on the first call, once even with several threads, and the same object
// serves every later call. A row ties a name to a DISPID, its argument and result types, and a
// caller for the interface member; the type must match that member's C++ signature: VT_I4 for
// LONG, VT_R8 for double, VT_BOOL for VARIANT_BOOL. The getter and setter of a property share one
// DISPID, 11 for profileNum, so a call to 11 needs its flags to tell them apart. profileCount has
// a getter row alone, which makes it read-only for late-bound callers. Clients may keep the
// numbers, so existing ones must not change.
const DispatchTable& Table() {
  static const DispatchTable table(
      IID_IKolvatProfileManager, u"IKolvatProfileManager", u"IKolvatProfileManager Interface",
      {
          MethodRow(u"LoadProfiles", 1, {VT_BSTR}, VT_EMPTY, CallMember<&K::LoadProfiles>()),
          MethodRow(u"SaveProfiles", 2, {VT_BSTR}, VT_EMPTY, CallMember<&K::SaveProfiles>()),
          MethodRow(u"AddProfile", 3, {}, VT_EMPTY, CallMember<&K::AddProfile>()),
          MethodRow(u"DeleteProfile", 4, {VT_I4}, VT_EMPTY, CallMember<&K::DeleteProfile>()),
          MethodRow(u"UpdateProfile", 5, {VT_I4}, VT_EMPTY, CallMember<&K::UpdateProfile>()),
          GetRow(u"profileNum", 11, VT_I4, CallMemberWithResult<&K::get_profileNum>()),
          PutRow(u"profileNum", 11, VT_I4, CallMember<&K::put_profileNum>()),
          GetRow(u"profileVersion", 12, VT_I4, CallMemberWithResult<&K::get_profileVersion>()),
          PutRow(u"profileVersion", 12, VT_I4, CallMember<&K::put_profileVersion>()),
          GetRow(u"profileName", 13, VT_BSTR, CallMemberWithResult<&K::get_profileName>()),
          PutRow(u"profileName", 13, VT_BSTR, CallMember<&K::put_profileName>()),
          GetRow(u"profileCount", 14, VT_I4, CallMemberWithResult<&K::get_profileCount>()),
          GetRow(u"videoWidth", 15, VT_I4, CallMemberWithResult<&K::get_videoWidth>()),
          PutRow(u"videoWidth", 15, VT_I4, CallMember<&K::put_videoWidth>()),
          GetRow(u"videoHeight", 16, VT_I4, CallMemberWithResult<&K::get_videoHeight>()),
          PutRow(u"videoHeight", 16, VT_I4, CallMember<&K::put_videoHeight>()),
          GetRow(u"videoFrameRate", 17, VT_R8, CallMemberWithResult<&K::get_videoFrameRate>()),
          PutRow(u"videoFrameRate", 17, VT_R8, CallMember<&K::put_videoFrameRate>()),
          GetRow(u"videoBitrate", 18, VT_I4, CallMemberWithResult<&K::get_videoBitrate>()),
          PutRow(u"videoBitrate", 18, VT_I4, CallMember<&K::put_videoBitrate>()),
          GetRow(u"videoSecPerKey", 19, VT_I4, CallMemberWithResult<&K::get_videoSecPerKey>()),
          PutRow(u"videoSecPerKey", 19, VT_I4, CallMember<&K::put_videoSecPerKey>()),
          GetRow(u"hasVideo", 20, VT_BOOL, CallMemberWithResult<&K::get_hasVideo>()),
          PutRow(u"hasVideo", 20, VT_BOOL, CallMember<&K::put_hasVideo>()),
          GetRow(u"audioFrequency", 31, VT_I4, CallMemberWithResult<&K::get_audioFrequency>()),
          PutRow(u"audioFrequency", 31, VT_I4, CallMember<&K::put_audioFrequency>()),
          GetRow(u"audioChannels", 32, VT_I4, CallMemberWithResult<&K::get_audioChannels>()),
          PutRow(u"audioChannels", 32, VT_I4, CallMember<&K::put_audioChannels>()),
          GetRow(u"audioBitrate", 33, VT_I4, CallMemberWithResult<&K::get_audioBitrate>()),
          PutRow(u"audioBitrate", 33, VT_I4, CallMember<&K::put_audioBitrate>()),
          GetRow(u"hasAudio", 34, VT_BOOL, CallMemberWithResult<&K::get_hasAudio>()),
          PutRow(u"hasAudio", 34, VT_BOOL, CallMember<&K::put_hasAudio>()),
      });
  // The reference stays good after the return because the table has static storage.
  return table;
}

}  // namespace

// Hands out the very table that the four IDispatch methods below use, so both views of the members
// agree.
const DispatchTable& KolvatProfileManager::DispatchMembers() { return Table(); }

HRESULT KolvatProfileManager::GetTypeInfoCount(unsigned* count) { return Table().GetTypeInfoCount(count); }

// The locale is dropped here: one description serves every language.
HRESULT KolvatProfileManager::GetTypeInfo(unsigned index, LCID, ITypeInfo** info) {
  return Table().GetTypeInfo(index, info);
}

// Names resolve the same way whatever locale the caller passes. A property name has one DISPID for
// reading and writing, so a client looks it up once.
HRESULT KolvatProfileManager::GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID,
                                            DISPID* dispids) {
  return Table().GetIDsOfNames(riid, names, count, dispids);
}

// The cast picks the IKolvatProfileManager base of this object, the interface whose member
// pointers the rows were made from. The flags go through unchanged, since they separate reading
// from writing where a DISPID has two rows.
HRESULT KolvatProfileManager::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo, unsigned* argErr) {
  return Table().Invoke(static_cast<IKolvatProfileManager*>(this), dispid, riid, flags, params, result, excepInfo,
                        argErr);
}

}  // namespace kolvat
