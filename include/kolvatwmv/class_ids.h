#pragma once
// The fixed identities of the component: its two classes, their interfaces,
// the outgoing events interface, the type library and the application.
// Written once; clients and the registration data depend on these values.
#include "kolvatwmv/export.h"
#include <optional>
#include <string_view>

#include "kolvatwmv/guid.h"

namespace kolvat {

inline constexpr CLSID CLSID_WMVFile = MakeGuid("442D860D-45B6-4FE1-B573-F08EEF1B445E");
inline constexpr CLSID CLSID_KolvatProfileManager = MakeGuid("7F4034F2-58DE-4BB7-86DA-F28F79C4B902");
inline constexpr IID IID_IWMVFile = MakeGuid("13FFC753-EF9C-4292-BD27-53510462BF93");
inline constexpr IID IID_IKolvatProfileManager = MakeGuid("45F06F4E-7CDD-49C0-886B-72EE640A07C8");
inline constexpr IID DIID__IWMVFileEvents = MakeGuid("2673F89F-2EC9-4ACF-B2D2-9B64038CD185");
inline constexpr GUID LIBID_KolvatWMVFileLib = MakeGuid("52DF9D51-CE50-4307-8554-8B943B22A31C");
inline constexpr GUID APPID_KolvatWMVFile = MakeGuid("C1095E10-43ED-4603-B03A-40CFDD39F4E0");

// Registration names of the two classes.
struct ClassNames {
  const CLSID* clsid;
  std::u16string_view progId;                // version-dependent, e.g. "KolvatWMVFile.WMVFile.1"
  std::u16string_view versionIndependentProgId;
  std::u16string_view description;           // "WMVFile Class"
};

inline constexpr ClassNames kWMVFileNames{&CLSID_WMVFile, u"KolvatWMVFile.WMVFile.1",
                                          u"KolvatWMVFile.WMVFile", u"WMVFile Class"};
inline constexpr ClassNames kKolvatProfileManagerNames{
    &CLSID_KolvatProfileManager, u"KolvatWMVFile.KolvatProfileManager.1",
    u"KolvatWMVFile.KolvatProfileManager", u"KolvatProfileManager Class"};

// The version-dependent ProgID registered for a class id; none for a class
// that this component does not register.
KOLVAT_API std::optional<std::u16string_view> ProgIdFromClsid(REFCLSID clsid);

}  // namespace kolvat
