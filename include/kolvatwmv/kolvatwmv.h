#pragma once
// What a C++ client includes: the two automation classes through their
// interfaces and the functions that create them, the automation types their
// members take (BSTR, SAFEARRAY, VARIANT_BOOL, HRESULT, ComPtr), the error
// table and the thread's error information, and the module's entry points.
#include "kolvatwmv/bstr.h"
#include "kolvatwmv/class_ids.h"
#include "kolvatwmv/entry_points.h"
#include "kolvatwmv/error_codes.h"
#include "kolvatwmv/error_info.h"
#include "kolvatwmv/export.h"
#include "kolvatwmv/hresult.h"
#include "kolvatwmv/ikolvat_profile_manager.h"
#include "kolvatwmv/iwmv_file.h"
#include "kolvatwmv/safearray.h"
#include "kolvatwmv/unknown.h"
#include "kolvatwmv/version.h"

namespace kolvat {

// A new media file object with one reference, which the caller owns
// (ComPtr<IWMVFile>::Adopt). Fails as a whole with "Unexpected error."
// (0x80040300) when the runtime or the system profile catalogue is missing.
KOLVAT_API HRESULT CreateWMVFile(IWMVFile** out);
// A new profile manager with one reference, which the caller owns.
KOLVAT_API HRESULT CreateKolvatProfileManager(IKolvatProfileManager** out);

// The library's version as "major.minor.patch", as it was built; may differ
// from KOLVAT_VERSION_STRING when a client runs against a newer library.
KOLVAT_API const char* LibraryVersion();

}  // namespace kolvat
