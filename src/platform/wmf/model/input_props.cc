/*
 * Keeps one writer input's media type next to a major type and connection name that stay as
 * constructed. SetMediaType is the only method that changes state, and GetMediaType hands out a
 * copy of what it last stored. The group name is an empty string.
 */
#include "platform/wmf/model/input_props.h"

#include <vector>

#include "platform/wmf/two_step_read.h"

namespace kolvat::ffmpeg {
namespace {

class InputProps final : public ComImpl<IWMInputMediaProps> {
 public:
  InputProps(const GUID& majorType, std::u16string connectionName, const MediaTypeBuffer& type)
      : major(majorType), connection(std::move(connectionName)), mediaType(type) {}

  HRESULT GetType(GUID* majorType) override {
    if (!majorType) return E_POINTER;
    *majorType = major;
    return S_OK;
  }
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    if (!size) return E_POINTER;
    const DWORD needed = mediaType.Size();
    if (!type) {
      *size = needed;
      return S_OK;
    }
    // CopyTo writes the whole block without knowing the buffer's size, so the size is settled
    // first; a short buffer gets the needed size back for a retry.
    if (*size < needed) {
      *size = needed;
      return ASF_E_BUFFERTOOSMALL;
    }
    mediaType.CopyTo(type);
    *size = needed;
    return S_OK;
  }
  // Any type of the input's major type is kept; SetInputProps decides
  // whether the writer can take it.
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    // GetType answers from major, so a replacement of another major type would make it disagree
    // with GetMediaType.
    if (type->majortype != major) return NS_E_INVALID_INPUT_FORMAT;
    if (type->cbFormat && !type->pbFormat) return E_INVALIDARG;
    mediaType.Assign(*type);
    return S_OK;
  }
  HRESULT GetConnectionName(WCHAR* name, WORD* length) override { return CopyOutString(connection, name, length); }
  HRESULT GetGroupName(WCHAR* name, WORD* length) override { return CopyOutString(u"", name, length); }

 private:
  GUID major;
  std::u16string connection;
  MediaTypeBuffer mediaType;
};

}  // namespace

ComPtr<IWMInputMediaProps> CreateInputProps(const GUID& majorType, std::u16string connectionName,
                                            const MediaTypeBuffer& type) {
  return MakeCom<InputProps>(majorType, std::move(connectionName), type);
}

}  // namespace kolvat::ffmpeg
