// The profile collection file: "<PRX>", the profile texts one byte per
// character each with its terminating zero byte, "</PRX>"; every line feed
// written as CR LF.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "platform/diagnostic_log.h"
#include "platform/files/replace_file.h"
#include "profiles/kolvat_profile_manager.h"
#include "profiles/profile_text.h"

namespace kolvat {

namespace {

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

}  // namespace

HRESULT KolvatProfileManager::SaveProfiles(BSTR fileName) {
  try {
    // Made whole in memory, then put in place of the old file at once: a
    // failure (a full disk, a refusing runtime) leaves the old file whole.
    const std::string path = FileNameOf(fileName);
    if (path.empty()) return S_FALSE;
    ComPtr<IWMProfileManager> manager;
    if (FAILED(runtime.WMCreateProfileManager(manager.Put())) || !manager) return S_FALSE;
    std::string bytes;
    AppendFileBytes(u"<PRX>\n", &bytes);
    for (LONG i = 0; i < profileCount; ++i) {
      const ProfileSummary& entry = storedProfiles[static_cast<std::size_t>(i)];
      ComPtr<IWMProfile> profile;
      if (FAILED(manager->LoadProfileByData(entry.text.c_str(), profile.Put())) || !profile) return S_FALSE;
      std::u16string text;
      HRESULT hr = SaveProfileText(manager.Get(), profile.Get(), &text);
      if (hr == E_OUTOFMEMORY) return hr;
      if (FAILED(hr)) return S_FALSE;
      AppendFileBytes(text, &bytes);  // the reported length counts the NUL: one zero byte per profile
    }
    AppendFileBytes(u"\n</PRX>", &bytes);
    // A file that could not be completed is not reported as saved.
    const HRESULT written = ReplaceFileContents(path, bytes);
    if (FAILED(written)) return diag::Mapped("SaveProfiles", written, S_FALSE);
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
    XmlElement profile = profiles.NextNode();
    for (; profile && profileCount < kMaxProfiles; profile = profiles.NextNode()) {
      std::u16string outOfRange;
      storedProfiles[static_cast<std::size_t>(profileCount)] = ReadProfileSummary(profile, true, &outOfRange);
      // A number that does not fit its field makes the file unreadable:
      // showing it cut to fit would be showing another profile.
      if (!outOfRange.empty()) {
        profileCount = 0;
        if (diag::Enabled()) diag::Write("LoadProfiles", "\"" + Utf16ToUtf8(outOfRange) + "\" out of range");
        return S_FALSE;
      }
      ++profileCount;
    }
    // The table holds 1000 profiles. A larger file is not loaded whole, and
    // saying so keeps a caller from saving the part back over the whole:
    // the first 1000 stay loaded, the load fails.
    if (profile) {
      LONG total = profileCount;
      for (; profile; profile = profiles.NextNode()) ++total;
      return GenericError(("the file holds " + std::to_string(total) + " profiles, more than the " +
                           std::to_string(kMaxProfiles) + " a collection holds; the first " +
                           std::to_string(kMaxProfiles) + " were loaded")
                              .c_str());
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace kolvat
