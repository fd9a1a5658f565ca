/*
 * Wraps a single media type, the object's only state. GetType reads the major type out of it, so a
 * SetMediaType call with a different major type changes that answer too. With no type stored, both
 * type getters fail with NS_E_INVALID_REQUEST until one is set.
 */
#include "platform/wmf/model/output_props.h"

#include <vector>

#include "platform/wmf/two_step_read.h"

namespace kolvat::ffmpeg {

namespace {

class OutputProps final : public ComImpl<IWMOutputMediaProps> {
 public:
  explicit OutputProps(const MediaTypeBuffer& type) : mediaType(type) {}

  HRESULT GetType(GUID* majorType) override {
    if (!majorType) return E_POINTER;
    // Get() returns null for an empty buffer, so this has to come before the dereference.
    if (mediaType.Empty()) return NS_E_INVALID_REQUEST;
    *majorType = mediaType.Get()->majortype;
    return S_OK;
  }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    if (!size) return E_POINTER;
    if (mediaType.Empty()) return NS_E_INVALID_REQUEST;
    // A null type only asks for the size, so the incoming *size is not looked at then.
    if (type && *size < mediaType.Size()) {
      *size = mediaType.Size();
      return ASF_E_BUFFERTOOSMALL;
    }
    *size = mediaType.Size();
    if (type) mediaType.CopyTo(type);
    return S_OK;
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    if (type->cbFormat && !type->pbFormat) return E_INVALIDARG;
    mediaType.Assign(*type);
    return S_OK;
  }
  HRESULT GetStreamGroupName(WCHAR* name, WORD* length) override { return CopyOutString(u"", name, length); }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override { return CopyOutString(u"", name, length); }

 private:
  MediaTypeBuffer mediaType;
};

}  // namespace

ComPtr<IWMOutputMediaProps> CreateOutputProps(const MediaTypeBuffer& type) { return MakeCom<OutputProps>(type); }

}  // namespace kolvat::ffmpeg
