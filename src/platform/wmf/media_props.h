#pragma once
#include "platform/wmf/media_types.h"

namespace kolvat {

// Two-step size query: GetMediaType(nullptr, &size) gives the size of the
// one-block media type; a second call with a buffer of that size fills it.
// A buffer smaller than needed gives ASF_E_BUFFERTOOSMALL.
struct IWMMediaProps : IUnknown {
  static constexpr IID iid = MakeGuid("96383611-89B7-4A93-BA5A-2E9049AC4DB6");
  virtual HRESULT GetType(GUID* majorType) = 0;
  virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
  virtual HRESULT SetMediaType(const WM_MEDIA_TYPE* type) = 0;

 protected:
  ~IWMMediaProps() = default;
};

struct IWMVideoMediaProps : IWMMediaProps {
  static constexpr IID iid = MakeGuid("E03CDDEA-7480-44F7-84A0-5B68F8AB7DFA");
  using Parent = IWMMediaProps;
  virtual HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacing) = 0;  // 100-ns units
  virtual HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) = 0;
  virtual HRESULT GetQuality(DWORD* quality) = 0;  // 0..100
  virtual HRESULT SetQuality(DWORD quality) = 0;

 protected:
  ~IWMVideoMediaProps() = default;
};

// Properties of a writer input.
struct IWMInputMediaProps : IWMMediaProps {
  static constexpr IID iid = MakeGuid("D64CC0E0-3129-4097-9E43-2AE605AB58C7");
  using Parent = IWMMediaProps;
  virtual HRESULT GetConnectionName(WCHAR* name, WORD* length) = 0;  // length counts the NUL
  virtual HRESULT GetGroupName(WCHAR* name, WORD* length) = 0;

 protected:
  ~IWMInputMediaProps() = default;
};

// Properties of a reader output.
struct IWMOutputMediaProps : IWMMediaProps {
  static constexpr IID iid = MakeGuid("30192805-B1EB-430D-8C9E-03D5D55C9842");
  using Parent = IWMMediaProps;
  virtual HRESULT GetStreamGroupName(WCHAR* name, WORD* length) = 0;
  virtual HRESULT GetConnectionName(WCHAR* name, WORD* length) = 0;

 protected:
  ~IWMOutputMediaProps() = default;
};

}  // namespace kolvat
