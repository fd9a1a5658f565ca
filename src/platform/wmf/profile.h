#pragma once
// The profile object model: profiles, their stream configurations, the
// property vault, the profile manager and its codec catalogue.
//
// Name getters take a buffer and a length in characters that counts the
// terminating NUL: with a null buffer they report the length needed; with a
// buffer too small they fail with ASF_E_BUFFERTOOSMALL.
#include "platform/wmf/media_props.h"

namespace kolvat {

struct IWMStreamConfig : IUnknown {
  static constexpr IID iid = MakeGuid("0CB918FA-6C0F-402F-B459-D635DFB03B87");
  virtual HRESULT GetStreamType(GUID* type) = 0;
  virtual HRESULT GetStreamNumber(WORD* number) = 0;
  virtual HRESULT SetStreamNumber(WORD number) = 0;  // 1..63
  virtual HRESULT GetStreamName(WCHAR* name, WORD* length) = 0;
  virtual HRESULT SetStreamName(const WCHAR* name) = 0;
  virtual HRESULT GetConnectionName(WCHAR* name, WORD* length) = 0;
  virtual HRESULT SetConnectionName(const WCHAR* name) = 0;
  virtual HRESULT GetBitrate(DWORD* bitrate) = 0;  // bits per second
  virtual HRESULT SetBitrate(DWORD bitrate) = 0;
  virtual HRESULT GetBufferWindow(DWORD* ms) = 0;
  virtual HRESULT SetBufferWindow(DWORD ms) = 0;

 protected:
  ~IWMStreamConfig() = default;
};

struct IWMStreamConfig3 : IWMStreamConfig {
  static constexpr IID iid = MakeGuid("2CB2E8D4-8B63-4FEF-AFFD-F85E88E6135C");
  using Parent = IWMStreamConfig;
  virtual HRESULT GetLanguage(WCHAR* language, WORD* length) = 0;  // RFC 1766 tag
  virtual HRESULT SetLanguage(const WCHAR* language) = 0;

 protected:
  ~IWMStreamConfig3() = default;
};

// Named, typed properties ("_VBRENABLED", "_VBRQUALITY", "_RMAX", "_BMAX",
// "_PASSESUSED"). Sizes in bytes; two-step size query as for names.
struct IWMPropertyVault : IUnknown {
  static constexpr IID iid = MakeGuid("44768DE6-ABCC-4A21-AAEA-FDEA1AFE0C48");
  virtual HRESULT GetPropertyCount(DWORD* count) = 0;
  virtual HRESULT GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) = 0;
  virtual HRESULT SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) = 0;
  virtual HRESULT GetPropertyByIndex(DWORD index, WCHAR* name, DWORD* nameLength, WMT_ATTR_DATATYPE* type,
                                     BYTE* value, DWORD* size) = 0;
  virtual HRESULT CopyPropertiesFrom(IWMPropertyVault* other) = 0;
  virtual HRESULT Clear() = 0;

 protected:
  ~IWMPropertyVault() = default;
};

struct IWMProfile : IUnknown {
  static constexpr IID iid = MakeGuid("B54A5DC0-E469-4840-8E45-273D7974C062");
  virtual HRESULT GetVersion(WMT_VERSION* version) = 0;
  virtual HRESULT GetName(WCHAR* name, DWORD* length) = 0;
  virtual HRESULT SetName(const WCHAR* name) = 0;
  virtual HRESULT GetDescription(WCHAR* description, DWORD* length) = 0;
  virtual HRESULT SetDescription(const WCHAR* description) = 0;
  virtual HRESULT GetStreamCount(DWORD* count) = 0;
  // Streams handed out are the profile's own; AddStream and ReconfigStream copy.
  virtual HRESULT GetStream(DWORD index, IWMStreamConfig** stream) = 0;
  virtual HRESULT GetStreamByNumber(WORD number, IWMStreamConfig** stream) = 0;
  virtual HRESULT RemoveStream(IWMStreamConfig* stream) = 0;
  virtual HRESULT RemoveStreamByNumber(WORD number) = 0;
  virtual HRESULT AddStream(IWMStreamConfig* stream) = 0;
  virtual HRESULT ReconfigStream(IWMStreamConfig* stream) = 0;
  // A new stream of the given major type, not yet part of the profile.
  virtual HRESULT CreateNewStream(REFGUID streamType, IWMStreamConfig** stream) = 0;

 protected:
  ~IWMProfile() = default;
};

// The codec catalogue (answered by the profile manager through QueryInterface).
struct IWMCodecInfo3 : IUnknown {
  static constexpr IID iid = MakeGuid("A3622A6C-09F4-43F6-A8B6-9F2931D09237");
  virtual HRESULT GetCodecInfoCount(REFGUID majorType, DWORD* count) = 0;
  virtual HRESULT GetCodecFormatCount(REFGUID majorType, DWORD codec, DWORD* count) = 0;
  // A stream configuration whose media type is the format.
  virtual HRESULT GetCodecFormat(REFGUID majorType, DWORD codec, DWORD format, IWMStreamConfig** config) = 0;
  virtual HRESULT GetCodecName(REFGUID majorType, DWORD codec, WCHAR* name, DWORD* length) = 0;
  virtual HRESULT GetCodecFormatDesc(REFGUID majorType, DWORD codec, DWORD format, IWMStreamConfig** config,
                                     WCHAR* description, DWORD* length) = 0;
  // "_VBRENABLED" (BOOL) and "_PASSESUSED" (DWORD); NS_E_UNSUPPORTED_PROPERTY
  // where the codec has no such setting.
  virtual HRESULT SetCodecEnumerationSetting(REFGUID majorType, DWORD codec, const WCHAR* name,
                                             WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) = 0;
  virtual HRESULT GetCodecEnumerationSetting(REFGUID majorType, DWORD codec, const WCHAR* name,
                                             WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) = 0;

 protected:
  ~IWMCodecInfo3() = default;
};

struct IWMProfileManager : IUnknown {
  static constexpr IID iid = MakeGuid("E0190DEE-3E5E-4978-B21F-5FC7292A7A3C");
  virtual HRESULT CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) = 0;
  // Profile XML text (NUL-terminated UTF-16).
  virtual HRESULT LoadProfileByData(const WCHAR* text, IWMProfile** profile) = 0;
  // Two calls: with a null buffer it reports the length in characters,
  // counting the terminating NUL; then it fills a buffer of that length.
  virtual HRESULT SaveProfile(IWMProfile* profile, WCHAR* text, DWORD* length) = 0;

 protected:
  ~IWMProfileManager() = default;
};

}  // namespace kolvat
