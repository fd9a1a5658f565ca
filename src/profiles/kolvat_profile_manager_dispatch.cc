// Late-bound access to the profile manager: its member table, in slot order.
#include "profiles/kolvat_profile_manager.h"

namespace kolvat {

namespace {

using K = IKolvatProfileManager;

DispatchMember Method(const char16_t* name, DISPID id, std::vector<VARTYPE> params, DispatchInvoker invoke) {
  return {name, id, MemberKind::Method, std::move(params), VT_EMPTY, std::u16string(u"method ") + name,
          std::move(invoke)};
}
DispatchMember Get(const char16_t* name, DISPID id, VARTYPE type, DispatchInvoker invoke) {
  return {name, id, MemberKind::PropertyGet, {}, type, std::u16string(u"property ") + name, std::move(invoke)};
}
DispatchMember Put(const char16_t* name, DISPID id, VARTYPE type, DispatchInvoker invoke) {
  return {name, id, MemberKind::PropertyPut, {type}, VT_EMPTY, std::u16string(u"property ") + name,
          std::move(invoke)};
}

const DispatchTable& Table() {
  static const DispatchTable table(
      IID_IKolvatProfileManager, u"IKolvatProfileManager", u"IKolvatProfileManager Interface",
      {
          Method(u"LoadProfiles", 1, {VT_BSTR}, CallMember<&K::LoadProfiles>()),
          Method(u"SaveProfiles", 2, {VT_BSTR}, CallMember<&K::SaveProfiles>()),
          Method(u"AddProfile", 3, {}, CallMember<&K::AddProfile>()),
          Method(u"DeleteProfile", 4, {VT_I4}, CallMember<&K::DeleteProfile>()),
          Method(u"UpdateProfile", 5, {VT_I4}, CallMember<&K::UpdateProfile>()),
          Get(u"profileNum", 11, VT_I4, CallMemberWithResult<&K::get_profileNum>()),
          Put(u"profileNum", 11, VT_I4, CallMember<&K::put_profileNum>()),
          Get(u"profileVersion", 12, VT_I4, CallMemberWithResult<&K::get_profileVersion>()),
          Put(u"profileVersion", 12, VT_I4, CallMember<&K::put_profileVersion>()),
          Get(u"profileName", 13, VT_BSTR, CallMemberWithResult<&K::get_profileName>()),
          Put(u"profileName", 13, VT_BSTR, CallMember<&K::put_profileName>()),
          Get(u"profileCount", 14, VT_I4, CallMemberWithResult<&K::get_profileCount>()),
          Get(u"videoWidth", 15, VT_I4, CallMemberWithResult<&K::get_videoWidth>()),
          Put(u"videoWidth", 15, VT_I4, CallMember<&K::put_videoWidth>()),
          Get(u"videoHeight", 16, VT_I4, CallMemberWithResult<&K::get_videoHeight>()),
          Put(u"videoHeight", 16, VT_I4, CallMember<&K::put_videoHeight>()),
          Get(u"videoFrameRate", 17, VT_R8, CallMemberWithResult<&K::get_videoFrameRate>()),
          Put(u"videoFrameRate", 17, VT_R8, CallMember<&K::put_videoFrameRate>()),
          Get(u"videoBitrate", 18, VT_I4, CallMemberWithResult<&K::get_videoBitrate>()),
          Put(u"videoBitrate", 18, VT_I4, CallMember<&K::put_videoBitrate>()),
          Get(u"videoSecPerKey", 19, VT_I4, CallMemberWithResult<&K::get_videoSecPerKey>()),
          Put(u"videoSecPerKey", 19, VT_I4, CallMember<&K::put_videoSecPerKey>()),
          Get(u"hasVideo", 20, VT_BOOL, CallMemberWithResult<&K::get_hasVideo>()),
          Put(u"hasVideo", 20, VT_BOOL, CallMember<&K::put_hasVideo>()),
          Get(u"audioFrequency", 31, VT_I4, CallMemberWithResult<&K::get_audioFrequency>()),
          Put(u"audioFrequency", 31, VT_I4, CallMember<&K::put_audioFrequency>()),
          Get(u"audioChannels", 32, VT_I4, CallMemberWithResult<&K::get_audioChannels>()),
          Put(u"audioChannels", 32, VT_I4, CallMember<&K::put_audioChannels>()),
          Get(u"audioBitrate", 33, VT_I4, CallMemberWithResult<&K::get_audioBitrate>()),
          Put(u"audioBitrate", 33, VT_I4, CallMember<&K::put_audioBitrate>()),
          Get(u"hasAudio", 34, VT_BOOL, CallMemberWithResult<&K::get_hasAudio>()),
          Put(u"hasAudio", 34, VT_BOOL, CallMember<&K::put_hasAudio>()),
      });
  return table;
}

}  // namespace

const DispatchTable& KolvatProfileManager::DispatchMembers() { return Table(); }

HRESULT KolvatProfileManager::GetTypeInfoCount(unsigned* count) { return Table().GetTypeInfoCount(count); }

HRESULT KolvatProfileManager::GetTypeInfo(unsigned index, LCID, ITypeInfo** info) {
  return Table().GetTypeInfo(index, info);
}

HRESULT KolvatProfileManager::GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID,
                                            DISPID* dispids) {
  return Table().GetIDsOfNames(riid, names, count, dispids);
}

HRESULT KolvatProfileManager::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo, unsigned* argErr) {
  return Table().Invoke(static_cast<IKolvatProfileManager*>(this), dispid, riid, flags, params, result, excepInfo,
                        argErr);
}

}  // namespace kolvat
