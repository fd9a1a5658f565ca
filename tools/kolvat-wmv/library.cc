/*
 * Creates and opens the library's objects and reads their properties, so that callers deal in
 * owning pointers, plain values and thrown Failures.
 */
#include "library.h"

#include "failure.h"
#include "files.h"

namespace kolvat::cli {

ComPtr<WMVFile> NewWMVFile(const std::string& file) {
  WMVFile* raw = nullptr;
  Check(WMVFile::Create(&raw), file);
  // Adopt takes over the reference that Create handed out, so it is released once, by the ComPtr.
  return ComPtr<WMVFile>::Adopt(raw);
}

ComPtr<KolvatProfileManager> NewProfileManager(const std::string& file) {
  KolvatProfileManager* raw = nullptr;
  Check(KolvatProfileManager::Create(&raw), file);
  return ComPtr<KolvatProfileManager>::Adopt(raw);
}

void OpenForReading(WMVFile* media, const std::string& path) { OpenForReading(media, path, path); }

void OpenForReading(WMVFile* media, const std::string& path, const std::string& shownName) {
  // A missing file or a folder is named as such, not as a format error.
  RequireInputFile(path);
  Bstr name(path);
  Check(media->OpenFile(name.Get()), shownName);
}

long GetLong(WMVFile* media, HRESULT (WMVFile::*getter)(LONG*)) {
  // The getter's result is ignored, so this 0 is what the caller gets if nothing is written.
  LONG value = 0;
  (media->*getter)(&value);
  return value;
}

double GetDouble(WMVFile* media, HRESULT (WMVFile::*getter)(double*)) {
  double value = 0;
  (media->*getter)(&value);
  return value;
}

bool GetBool(WMVFile* media, HRESULT (WMVFile::*getter)(VARIANT_BOOL*)) {
  VARIANT_BOOL value = VARIANT_FALSE;
  (media->*getter)(&value);
  return value != VARIANT_FALSE;
}

std::string GetText(WMVFile* media, HRESULT (WMVFile::*getter)(BSTR*)) {
  Bstr value;
  (media->*getter)(value.Put());
  return value.Utf8();
}

SafeArrayPtr NewVideoArray(int width, int height) {
  // The first dimension varies fastest in memory, so a pixel's 4 bytes lie together, at 4 * (x +
  // width * y): for width 320, pixel (10, 2) starts at byte 2600.
  SAFEARRAYBOUND bounds[3] = {{4, 0}, {static_cast<ULONG>(width), 0}, {static_cast<ULONG>(height), 0}};
  SafeArrayPtr array(SafeArrayCreate(VT_UI1, 3, bounds));
  if (!array) throw std::bad_alloc();
  return array;
}

// The pointer is good only while the array exists and is not resized.
BYTE* ArrayBytes(SAFEARRAY* array) { return static_cast<BYTE*>(array->pvData); }

}  // namespace kolvat::cli
