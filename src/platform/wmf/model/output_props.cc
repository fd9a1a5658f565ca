#include "platform/wmf/model/output_props.h"

#include <vector>

namespace kolvat::ffmpeg {

namespace {

class OutputProps final : public ComImpl<IWMOutputMediaProps> {
 public:
  explicit OutputProps(const MediaTypeBuffer& type) : type_(type) {}

  HRESULT GetType(GUID* majorType) override {
    if (!majorType) return E_POINTER;
    if (type_.Empty()) return NS_E_INVALID_REQUEST;
    *majorType = type_.Get()->majortype;
    return S_OK;
  }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    if (!size) return E_POINTER;
    if (type_.Empty()) return NS_E_INVALID_REQUEST;
    if (type && *size < type_.Size()) {
      *size = type_.Size();
      return ASF_E_BUFFERTOOSMALL;
    }
    *size = type_.Size();
    if (type) type_.CopyTo(type);
    return S_OK;
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    if (type->cbFormat && !type->pbFormat) return E_INVALIDARG;
    type_.Assign(*type);
    return S_OK;
  }
  HRESULT GetStreamGroupName(WCHAR* name, WORD* length) override { return EmptyName(name, length); }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override { return EmptyName(name, length); }

 private:
  static HRESULT EmptyName(WCHAR* name, WORD* length) {
    if (!length) return E_POINTER;
    if (name && *length < 1) return ASF_E_BUFFERTOOSMALL;
    if (name) name[0] = 0;
    *length = 1;
    return S_OK;
  }
  MediaTypeBuffer type_;
};

}  // namespace

ComPtr<IWMOutputMediaProps> CreateOutputProps(const MediaTypeBuffer& type) { return MakeCom<OutputProps>(type); }

}  // namespace kolvat::ffmpeg
