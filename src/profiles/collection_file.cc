// The profile collection file: "<PRX>", the profile texts one byte per
// character each with its terminating zero byte, "</PRX>"; every line feed
// written as CR LF.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "profiles/kolvat_profile_manager.h"
#include "profiles/profile_text.h"

namespace kolvat {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The name up to its first NUL, in the file system's encoding.
std::string FileNameOf(BSTR fileName) { return fileName ? Utf16ToUtf8(std::u16string_view(fileName, WcsLen(fileName))) : std::string(); }

// The bytes of one text as the file carries it. Characters up to 255 are one
// byte each; a character above 255 has no byte of its own, and its low byte
// could be '<', '&' or a zero that breaks the document, so it is written as a
// character reference, which the XML reader turns back into the character.
void AppendFileBytes(std::u16string_view text, std::string* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == u'\n') {
      out->append("\r\n");
      continue;
    }
    if (c <= 0xFF) {
      out->push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out->push_back('?');  // half a pair is no character at all
      continue;
    }
    char ref[16];
    std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(c));
    out->append(ref);
  }
}

bool Write(std::FILE* f, const std::string& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

HRESULT KolvatProfileManager::SaveProfiles(BSTR fileName) {
  try {
    File file(std::fopen(FileNameOf(fileName).c_str(), "wb"));
    if (!file) return S_FALSE;
    ComPtr<IWMProfileManager> manager;
    if (FAILED(runtime.WMCreateProfileManager(manager.Put())) || !manager) return S_FALSE;
    std::string bytes;
    AppendFileBytes(u"<PRX>\n", &bytes);
    if (!Write(file.get(), bytes)) return S_FALSE;
    for (LONG i = 0; i < profileCount; ++i) {
      const ProfileSummary& entry = storedProfiles[static_cast<std::size_t>(i)];
      ComPtr<IWMProfile> profile;
      if (FAILED(manager->LoadProfileByData(entry.text.c_str(), profile.Put())) || !profile) return S_FALSE;
      std::u16string text;
      HRESULT hr = SaveProfileText(manager.Get(), profile.Get(), &text);
      if (hr == E_OUTOFMEMORY) return hr;
      if (FAILED(hr)) return S_FALSE;
      bytes.clear();
      AppendFileBytes(text, &bytes);  // the reported length counts the NUL: one zero byte per profile
      if (!Write(file.get(), bytes)) return S_FALSE;
    }
    bytes.clear();
    AppendFileBytes(u"\n</PRX>", &bytes);
    if (!Write(file.get(), bytes)) return S_FALSE;
    // A file that could not be completed is not reported as saved.
    if (std::fclose(file.release()) != 0) return S_FALSE;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT KolvatProfileManager::LoadProfiles(BSTR fileName) {
  // First, so that every failure leaves an empty collection.
  profileCount = 0;
  try {
    XmlDocument doc;
    if (!doc.Load(FileNameOf(fileName))) return S_FALSE;
    XmlElement root = doc.SelectSingleNode(u"PRX");
    if (!root) return S_FALSE;
    XmlNodeList profiles = root.GetElementsByTagName(u"profile");
    // The table holds 1000 profiles; the rest of a larger file is left out.
    for (XmlElement profile = profiles.NextNode(); profile && profileCount < kMaxProfiles;
         profile = profiles.NextNode()) {
      storedProfiles[static_cast<std::size_t>(profileCount)] = ReadProfileSummary(profile);
      ++profileCount;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace kolvat
