#include "platform/wmf/model/input_props.h"

#include <vector>

namespace kolvat::ffmpeg {
namespace {

HRESULT CopyName(const std::u16string& value, WCHAR* name, WORD* length) {
  if (!length) return E_POINTER;
  const std::size_t needed = value.size() + 1;
  if (needed > 0xFFFF) return E_UNEXPECTED;
  if (!name) {
    *length = static_cast<WORD>(needed);
    return S_OK;
  }
  if (*length < needed) {
    *length = static_cast<WORD>(needed);
    return ASF_E_BUFFERTOOSMALL;
  }
  value.copy(name, value.size());
  name[value.size()] = u'\0';
  *length = static_cast<WORD>(needed);
  return S_OK;
}

class InputProps final : public ComImpl<IWMInputMediaProps> {
 public:
  InputProps(const GUID& majorType, std::u16string connectionName, const MediaTypeBuffer& type)
      : majorType_(majorType), connectionName_(std::move(connectionName)), type_(type) {}

  HRESULT GetType(GUID* majorType) override {
    if (!majorType) return E_POINTER;
    *majorType = majorType_;
    return S_OK;
  }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    if (!size) return E_POINTER;
    const DWORD needed = type_.Size();
    if (!type) {
      *size = needed;
      return S_OK;
    }
    if (*size < needed) {
      *size = needed;
      return ASF_E_BUFFERTOOSMALL;
    }
    type_.CopyTo(type);
    *size = needed;
    return S_OK;
  }
  // Any type of the input's major type is kept; SetInputProps decides
  // whether the writer can take it.
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    if (type->majortype != majorType_) return NS_E_INVALID_INPUT_FORMAT;
    if (type->cbFormat && !type->pbFormat) return E_INVALIDARG;
    type_.Assign(*type);
    return S_OK;
  }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override { return CopyName(connectionName_, name, length); }
  HRESULT GetGroupName(WCHAR* name, WORD* length) override { return CopyName(std::u16string(), name, length); }

 private:
  GUID majorType_;
  std::u16string connectionName_;
  MediaTypeBuffer type_;
};

}  // namespace

ComPtr<IWMInputMediaProps> CreateInputProps(const GUID& majorType, std::u16string connectionName,
                                            const MediaTypeBuffer& type) {
  return MakeCom<InputProps>(majorType, std::move(connectionName), type);
}

}  // namespace kolvat::ffmpeg
