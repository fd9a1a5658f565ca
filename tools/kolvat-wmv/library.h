#pragma once
// The library's two automation classes as the tool uses them: created,
// held in ComPtr, with every failure turned into a Failure naming a file.
#include <string>

#include "mediafile/wmv_file.h"
#include "platform/com/safearray.h"
#include "profiles/kolvat_profile_manager.h"

namespace kolvat::cli {

ComPtr<WMVFile> NewWMVFile(const std::string& file);
ComPtr<KolvatProfileManager> NewProfileManager(const std::string& file);

// OpenFile with the failure reported against `path`.
void OpenForReading(WMVFile* media, const std::string& path);
// The same, reporting a failure against `shownName`.
void OpenForReading(WMVFile* media, const std::string& path, const std::string& shownName);

// Getters that never fail, as plain values.
long GetLong(WMVFile* media, HRESULT (WMVFile::*getter)(LONG*));
double GetDouble(WMVFile* media, HRESULT (WMVFile::*getter)(double*));
bool GetBool(WMVFile* media, HRESULT (WMVFile::*getter)(VARIANT_BOOL*));
std::string GetText(WMVFile* media, HRESULT (WMVFile::*getter)(BSTR*));

// A video array of the shape ReadVideo hands out: 4 x width x height bytes.
SafeArrayPtr NewVideoArray(int width, int height);
BYTE* ArrayBytes(SAFEARRAY* array);

}  // namespace kolvat::cli
