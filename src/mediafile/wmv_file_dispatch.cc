// Late-bound access to WMVFile: the IWMVFile member table, in slot order.
#include "mediafile/wmv_file.h"

namespace kolvat {

namespace {

using W = IWMVFile;

// An automation array type is the element type with the VT_ARRAY bit set, so this one means a
// SAFEARRAY of bytes. ReadVideo returns it and the video rows that take an array declare it as
// their argument.
constexpr VARTYPE kVideoArray = VT_ARRAY | VT_UI1;
// Signed 16-bit elements, for the array ReadAudio returns and the one WriteAudio takes.
constexpr VARTYPE kAudioArray = VT_ARRAY | VT_I2;

// The fast members take the address of an array's descriptor; a late-bound
// client hands the array itself, so the descriptor is passed on.
BYTE* Descriptor(VARIANT& array) {
  // With VT_BYREF the variant holds a SAFEARRAY**, and one dereference reaches the descriptor;
  // without it, parray already is the descriptor pointer. The cast changes only the type: the
  // bytes pointed at are the SAFEARRAY structure, not pixels, and WriteVideoFast casts the pointer
  // back before using it.
  return reinterpret_cast<BYTE*>(array.vt & VT_BYREF ? *array.pparray : array.parray);
}
// The generic member wrappers do not fit here because the argument has to go through Descriptor
// first. The flag is stored straight into boolVal, matching the VT_BOOL its row declares, so
// result must point to a VARIANT.
HRESULT InvokeReadVideoFast(void* object, VARIANT* args, VARIANT* result) {
  return static_cast<W*>(object)->ReadVideoFast(Descriptor(args[0]), &result->boolVal);
}
// WriteVideoFast and WriteVideo both end in WriteVideoArray, so the two rows accept the same
// arrays and differ only in how the pointer gets there. The VARIANT result stays unnamed because
// the row declares VT_EMPTY: there is nothing to store.
HRESULT InvokeWriteVideoFast(void* object, VARIANT* args, VARIANT*) {
  return static_cast<W*>(object)->WriteVideoFast(Descriptor(args[0]));
}

const DispatchTable& Table() {
  // Built on the first call, with initialization that C++ makes thread-safe, then shared by all
  // WMVFile objects; rows hold no object, which arrives with each Invoke. A method row gives name,
  // DISPID, argument types, result type and the function to call, and the types must agree with
  // the member's signature. A property that can be read and written has two rows under one DISPID,
  // such as hasAudio at 30, so the Invoke flags tell them apart. DISPIDs are explicit and have
  // gaps (4, then 6), so adding a row does not renumber the others, which clients may have stored.
  static const DispatchTable table(
      IID_IWMVFile, u"IWMVFile", u"IWMVFile Interface",
      {
          MethodRow(u"OpenFile", 1, {VT_BSTR}, VT_EMPTY, CallMember<&W::OpenFile>()),
          MethodRow(u"CreateFile", 2, {VT_BSTR}, VT_EMPTY, CallMember<&W::CreateFile>()),
          MethodRow(u"CloseFile", 3, {}, VT_EMPTY, CallMember<&W::CloseFile>()),
          MethodRow(u"ReadAudio", 4, {VT_I4}, kAudioArray, CallMemberWithResult<&W::ReadAudio>()),
          MethodRow(u"ReadVideo", 6, {}, kVideoArray, CallMemberWithResult<&W::ReadVideo>()),
          MethodRow(u"ReadVideoFast", 7, {kVideoArray}, VT_BOOL, &InvokeReadVideoFast),
          MethodRow(u"WriteAudio", 8, {kAudioArray}, VT_EMPTY, CallMember<&W::WriteAudio>()),
          MethodRow(u"WriteVideo", 10, {kVideoArray}, VT_EMPTY, CallMember<&W::WriteVideo>()),
          MethodRow(u"WriteVideoFast", 11, {kVideoArray}, VT_EMPTY, &InvokeWriteVideoFast),
          MethodRow(u"Seek", 12, {VT_I4}, VT_EMPTY, CallMember<&W::Seek>()),
          MethodRow(u"SeekToFrame", 13, {VT_I4}, VT_EMPTY, CallMember<&W::SeekToFrame>()),
          MethodRow(u"SeekToSample", 14, {VT_I4}, VT_EMPTY, CallMember<&W::SeekToSample>()),
          MethodRow(u"SetAudioArrayFormat", 15, {VT_I4, VT_I4}, VT_EMPTY, CallMember<&W::SetAudioArrayFormat>()),
          MethodRow(u"SetVideoArrayFormat", 16, {VT_I4, VT_I4, VT_R8}, VT_EMPTY,
                 CallMember<&W::SetVideoArrayFormat>()),
          MethodRow(u"IsWMVFile", 20, {VT_BSTR}, VT_BOOL, CallMemberWithResult<&W::IsWMVFile>()),
          MethodRow(u"SkipVideo", 25, {VT_I4}, VT_EMPTY, CallMember<&W::SkipVideo>()),
          MethodRow(u"SkipAudio", 26, {VT_I4}, VT_EMPTY, CallMember<&W::SkipAudio>()),
          GetRow(u"hasAudio", 30, VT_BOOL, CallMemberWithResult<&W::get_hasAudio>()),
          PutRow(u"hasAudio", 30, VT_BOOL, CallMember<&W::put_hasAudio>()),
          GetRow(u"audioFormatTag", 31, VT_I4, CallMemberWithResult<&W::get_audioFormatTag>()),
          GetRow(u"audioChannels", 32, VT_I4, CallMemberWithResult<&W::get_audioChannels>()),
          GetRow(u"audioFrequency", 33, VT_I4, CallMemberWithResult<&W::get_audioFrequency>()),
          GetRow(u"audioBitrate", 34, VT_I4, CallMemberWithResult<&W::get_audioBitrate>()),
          GetRow(u"audioCurrentTime", 35, VT_I4, CallMemberWithResult<&W::get_audioCurrentTime>()),
          GetRow(u"audioCurrentSample", 36, VT_I4, CallMemberWithResult<&W::get_audioCurrentSample>()),
          GetRow(u"audioDuration", 37, VT_I4, CallMemberWithResult<&W::get_audioDuration>()),
          GetRow(u"audioSamplesCount", 38, VT_I4, CallMemberWithResult<&W::get_audioSamplesCount>()),
          GetRow(u"audioCodecName", 39, VT_BSTR, CallMemberWithResult<&W::get_audioCodecName>()),
          GetRow(u"hasVideo", 40, VT_BOOL, CallMemberWithResult<&W::get_hasVideo>()),
          PutRow(u"hasVideo", 40, VT_BOOL, CallMember<&W::put_hasVideo>()),
          GetRow(u"videoDuration", 41, VT_I4, CallMemberWithResult<&W::get_videoDuration>()),
          GetRow(u"videoFramesCount", 42, VT_I4, CallMemberWithResult<&W::get_videoFramesCount>()),
          GetRow(u"videoFrameRate", 43, VT_R8, CallMemberWithResult<&W::get_videoFrameRate>()),
          GetRow(u"videoWidth", 44, VT_I4, CallMemberWithResult<&W::get_videoWidth>()),
          GetRow(u"videoHeight", 45, VT_I4, CallMemberWithResult<&W::get_videoHeight>()),
          GetRow(u"videoCurrentTime", 46, VT_I4, CallMemberWithResult<&W::get_videoCurrentTime>()),
          GetRow(u"videoCurrentFrame", 47, VT_I4, CallMemberWithResult<&W::get_videoCurrentFrame>()),
          GetRow(u"videoBitrate", 48, VT_I4, CallMemberWithResult<&W::get_videoBitrate>()),
          GetRow(u"videoCodecName", 49, VT_BSTR, CallMemberWithResult<&W::get_videoCodecName>()),
          MethodRow(u"LoadWMVProfileFile", 50, {VT_BSTR}, VT_EMPTY, CallMember<&W::LoadWMVProfileFile>()),
          MethodRow(u"SetWMVProfileNum", 51, {VT_I4}, VT_EMPTY, CallMember<&W::SetWMVProfileNum>()),
          MethodRow(u"GetWMVProfileNum", 52, {}, VT_I4, CallMemberWithResult<&W::GetWMVProfileNum>()),
          MethodRow(u"GetWMVProfileCount", 53, {}, VT_I4, CallMemberWithResult<&W::GetWMVProfileCount>()),
          MethodRow(u"GetWMVProfileName", 54, {}, VT_BSTR, CallMemberWithResult<&W::GetWMVProfileName>()),
          MethodRow(u"IsWMVFileIndexed", 55, {}, VT_BOOL, CallMemberWithResult<&W::IsWMVFileIndexed>()),
          GetRow(u"InterleavingRate", 80, VT_I4, CallMemberWithResult<&W::get_InterleavingRate>()),
          PutRow(u"InterleavingRate", 80, VT_I4, CallMember<&W::put_InterleavingRate>()),
          GetRow(u"ResizingMode", 81, VT_I4, CallMemberWithResult<&W::get_ResizingMode>()),
          PutRow(u"ResizingMode", 81, VT_I4, CallMember<&W::put_ResizingMode>()),
          MethodRow(u"GetKeyFrameCount", 90, {}, VT_I4, CallMemberWithResult<&W::GetKeyFrameCount>()),
          MethodRow(u"GetKeyFrameNum", 91, {VT_I4}, VT_I4, CallMemberWithResult<&W::GetKeyFrameNum>()),
          MethodRow(u"IsKeyFrame", 92, {VT_I4}, VT_BOOL, CallMemberWithResult<&W::IsKeyFrame>()),
      });
  return table;
}

}  // namespace

// Gives code outside this file the same table the IDispatch methods below use, since Table itself
// is local to the file.
const DispatchTable& WMVFile::DispatchMembers() { return Table(); }

HRESULT WMVFile::GetTypeInfoCount(unsigned* count) { return Table().GetTypeInfoCount(count); }

// The locale is dropped because the table holds a single set of names and types; GetIDsOfNames and
// Invoke ignore it too.
HRESULT WMVFile::GetTypeInfo(unsigned index, LCID, ITypeInfo** info) { return Table().GetTypeInfo(index, info); }

HRESULT WMVFile::GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID, DISPID* dispids) {
  return Table().GetIDsOfNames(riid, names, count, dispids);
}

HRESULT WMVFile::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, unsigned* argErr) {
  // The cast to IWMVFile* matters: the thunks receive the object as void* and cast it straight
  // back to IWMVFile*. A plain WMVFile* passed through void* could have a different address from
  // its IWMVFile base, and the member call would then go through the wrong pointer.
  return Table().Invoke(static_cast<IWMVFile*>(this), dispid, riid, flags, params, result, excepInfo, argErr);
}

}  // namespace kolvat
