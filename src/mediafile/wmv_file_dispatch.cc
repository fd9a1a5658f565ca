// Late-bound access to WMVFile: the IWMVFile member table, in slot order.
#include "mediafile/wmv_file.h"

namespace kolvat {

namespace {

using W = IWMVFile;

constexpr VARTYPE kVideoArray = VT_ARRAY | VT_UI1;
constexpr VARTYPE kAudioArray = VT_ARRAY | VT_I2;

DispatchMember Method(const char16_t* name, DISPID id, std::vector<VARTYPE> params, VARTYPE result,
                      DispatchInvoker invoke) {
  return {name, id, MemberKind::Method, std::move(params), result, std::u16string(u"method ") + name,
          std::move(invoke)};
}
DispatchMember Get(const char16_t* name, DISPID id, VARTYPE type, DispatchInvoker invoke) {
  return {name, id, MemberKind::PropertyGet, {}, type, std::u16string(u"property ") + name, std::move(invoke)};
}
DispatchMember Put(const char16_t* name, DISPID id, VARTYPE type, DispatchInvoker invoke) {
  return {name, id, MemberKind::PropertyPut, {type}, VT_EMPTY, std::u16string(u"property ") + name,
          std::move(invoke)};
}

// The fast members take the address of an array's descriptor; a late-bound
// client hands the array itself, so the descriptor is passed on.
BYTE* Descriptor(VARIANT& array) {
  return reinterpret_cast<BYTE*>(array.vt & VT_BYREF ? *array.pparray : array.parray);
}
HRESULT InvokeReadVideoFast(void* object, VARIANT* args, VARIANT* result) {
  return static_cast<W*>(object)->ReadVideoFast(Descriptor(args[0]), &result->boolVal);
}
HRESULT InvokeWriteVideoFast(void* object, VARIANT* args, VARIANT*) {
  return static_cast<W*>(object)->WriteVideoFast(Descriptor(args[0]));
}

const DispatchTable& Table() {
  static const DispatchTable table(
      IID_IWMVFile, u"IWMVFile", u"IWMVFile Interface",
      {
          Method(u"OpenFile", 1, {VT_BSTR}, VT_EMPTY, CallMember<&W::OpenFile>()),
          Method(u"CreateFile", 2, {VT_BSTR}, VT_EMPTY, CallMember<&W::CreateFile>()),
          Method(u"CloseFile", 3, {}, VT_EMPTY, CallMember<&W::CloseFile>()),
          Method(u"ReadAudio", 4, {VT_I4}, kAudioArray, CallMemberWithResult<&W::ReadAudio>()),
          Method(u"ReadVideo", 6, {}, kVideoArray, CallMemberWithResult<&W::ReadVideo>()),
          Method(u"ReadVideoFast", 7, {kVideoArray}, VT_BOOL, &InvokeReadVideoFast),
          Method(u"WriteAudio", 8, {kAudioArray}, VT_EMPTY, CallMember<&W::WriteAudio>()),
          Method(u"WriteVideo", 10, {kVideoArray}, VT_EMPTY, CallMember<&W::WriteVideo>()),
          Method(u"WriteVideoFast", 11, {kVideoArray}, VT_EMPTY, &InvokeWriteVideoFast),
          Method(u"Seek", 12, {VT_I4}, VT_EMPTY, CallMember<&W::Seek>()),
          Method(u"SeekToFrame", 13, {VT_I4}, VT_EMPTY, CallMember<&W::SeekToFrame>()),
          Method(u"SeekToSample", 14, {VT_I4}, VT_EMPTY, CallMember<&W::SeekToSample>()),
          Method(u"SetAudioArrayFormat", 15, {VT_I4, VT_I4}, VT_EMPTY, CallMember<&W::SetAudioArrayFormat>()),
          Method(u"SetVideoArrayFormat", 16, {VT_I4, VT_I4, VT_R8}, VT_EMPTY,
                 CallMember<&W::SetVideoArrayFormat>()),
          Method(u"IsWMVFile", 20, {VT_BSTR}, VT_BOOL, CallMemberWithResult<&W::IsWMVFile>()),
          Method(u"SkipVideo", 25, {VT_I4}, VT_EMPTY, CallMember<&W::SkipVideo>()),
          Method(u"SkipAudio", 26, {VT_I4}, VT_EMPTY, CallMember<&W::SkipAudio>()),
          Get(u"hasAudio", 30, VT_BOOL, CallMemberWithResult<&W::get_hasAudio>()),
          Put(u"hasAudio", 30, VT_BOOL, CallMember<&W::put_hasAudio>()),
          Get(u"audioFormatTag", 31, VT_I4, CallMemberWithResult<&W::get_audioFormatTag>()),
          Get(u"audioChannels", 32, VT_I4, CallMemberWithResult<&W::get_audioChannels>()),
          Get(u"audioFrequency", 33, VT_I4, CallMemberWithResult<&W::get_audioFrequency>()),
          Get(u"audioBitrate", 34, VT_I4, CallMemberWithResult<&W::get_audioBitrate>()),
          Get(u"audioCurrentTime", 35, VT_I4, CallMemberWithResult<&W::get_audioCurrentTime>()),
          Get(u"audioCurrentSample", 36, VT_I4, CallMemberWithResult<&W::get_audioCurrentSample>()),
          Get(u"audioDuration", 37, VT_I4, CallMemberWithResult<&W::get_audioDuration>()),
          Get(u"audioSamplesCount", 38, VT_I4, CallMemberWithResult<&W::get_audioSamplesCount>()),
          Get(u"audioCodecName", 39, VT_BSTR, CallMemberWithResult<&W::get_audioCodecName>()),
          Get(u"hasVideo", 40, VT_BOOL, CallMemberWithResult<&W::get_hasVideo>()),
          Put(u"hasVideo", 40, VT_BOOL, CallMember<&W::put_hasVideo>()),
          Get(u"videoDuration", 41, VT_I4, CallMemberWithResult<&W::get_videoDuration>()),
          Get(u"videoFramesCount", 42, VT_I4, CallMemberWithResult<&W::get_videoFramesCount>()),
          Get(u"videoFrameRate", 43, VT_R8, CallMemberWithResult<&W::get_videoFrameRate>()),
          Get(u"videoWidth", 44, VT_I4, CallMemberWithResult<&W::get_videoWidth>()),
          Get(u"videoHeight", 45, VT_I4, CallMemberWithResult<&W::get_videoHeight>()),
          Get(u"videoCurrentTime", 46, VT_I4, CallMemberWithResult<&W::get_videoCurrentTime>()),
          Get(u"videoCurrentFrame", 47, VT_I4, CallMemberWithResult<&W::get_videoCurrentFrame>()),
          Get(u"videoBitrate", 48, VT_I4, CallMemberWithResult<&W::get_videoBitrate>()),
          Get(u"videoCodecName", 49, VT_BSTR, CallMemberWithResult<&W::get_videoCodecName>()),
          Method(u"LoadWMVProfileFile", 50, {VT_BSTR}, VT_EMPTY, CallMember<&W::LoadWMVProfileFile>()),
          Method(u"SetWMVProfileNum", 51, {VT_I4}, VT_EMPTY, CallMember<&W::SetWMVProfileNum>()),
          Method(u"GetWMVProfileNum", 52, {}, VT_I4, CallMemberWithResult<&W::GetWMVProfileNum>()),
          Method(u"GetWMVProfileCount", 53, {}, VT_I4, CallMemberWithResult<&W::GetWMVProfileCount>()),
          Method(u"GetWMVProfileName", 54, {}, VT_BSTR, CallMemberWithResult<&W::GetWMVProfileName>()),
          Method(u"IsWMVFileIndexed", 55, {}, VT_BOOL, CallMemberWithResult<&W::IsWMVFileIndexed>()),
          Get(u"InterleavingRate", 80, VT_I4, CallMemberWithResult<&W::get_InterleavingRate>()),
          Put(u"InterleavingRate", 80, VT_I4, CallMember<&W::put_InterleavingRate>()),
          Get(u"ResizingMode", 81, VT_I4, CallMemberWithResult<&W::get_ResizingMode>()),
          Put(u"ResizingMode", 81, VT_I4, CallMember<&W::put_ResizingMode>()),
          Method(u"GetKeyFrameCount", 90, {}, VT_I4, CallMemberWithResult<&W::GetKeyFrameCount>()),
          Method(u"GetKeyFrameNum", 91, {VT_I4}, VT_I4, CallMemberWithResult<&W::GetKeyFrameNum>()),
          Method(u"IsKeyFrame", 92, {VT_I4}, VT_BOOL, CallMemberWithResult<&W::IsKeyFrame>()),
      });
  return table;
}

}  // namespace

const DispatchTable& WMVFile::DispatchMembers() { return Table(); }

HRESULT WMVFile::GetTypeInfoCount(unsigned* count) { return Table().GetTypeInfoCount(count); }

HRESULT WMVFile::GetTypeInfo(unsigned index, LCID, ITypeInfo** info) { return Table().GetTypeInfo(index, info); }

HRESULT WMVFile::GetIDsOfNames(REFIID riid, const WCHAR* const* names, unsigned count, LCID, DISPID* dispids) {
  return Table().GetIDsOfNames(riid, names, count, dispids);
}

HRESULT WMVFile::Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, unsigned* argErr) {
  return Table().Invoke(static_cast<IWMVFile*>(this), dispid, riid, flags, params, result, excepInfo, argErr);
}

}  // namespace kolvat
