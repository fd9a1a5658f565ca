/*
 * Defines the 32-bit result type that calls in this library return, the tests for it and the named
 * codes. The sign bit alone separates failure from success; the bits below it hold a facility and
 * a code. The constants are written as their full bit patterns and converted by HrFromBits.
 */
#pragma once
#include <cstdint>

namespace kolvat {

using HRESULT = std::int32_t;

// MAKE_HRESULT(1, 4, 0x300) gives 0x80040300. Nothing is masked, so a code above 0xFFFF would
// spill into the facility bits.
constexpr HRESULT MAKE_HRESULT(unsigned severity, unsigned facility, unsigned code) {
  return static_cast<HRESULT>((static_cast<std::uint32_t>(severity) << 31) |
                              (static_cast<std::uint32_t>(facility) << 16) |
                              static_cast<std::uint32_t>(code));
}
// S_FALSE also counts as success; a caller that must tell it from S_OK has to compare the value.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// A literal such as 0x80004001 is too large for a signed 32-bit integer. The cast keeps the bits
// and makes the value negative, which is what FAILED tests.
constexpr HRESULT HrFromBits(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

// Codes of this facility take their meaning from the interface that returns them.
// HresultForListedCode builds on it: code -14 becomes 0x80040304.
inline constexpr unsigned FACILITY_ITF = 4;
inline constexpr unsigned SEVERITY_ERROR = 1;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HrFromBits(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HrFromBits(0x80004002);
inline constexpr HRESULT E_POINTER = HrFromBits(0x80004003);
inline constexpr HRESULT E_FAIL = HrFromBits(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = HrFromBits(0x8000FFFF);
// In the 0x8007 codes the low 16 bits are a Win32 error number: 0x0E is 14 here, and 0x57 below is
// 87.
inline constexpr HRESULT E_OUTOFMEMORY = HrFromBits(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HrFromBits(0x80070057);
inline constexpr HRESULT E_ACCESSDENIED = HrFromBits(0x80070005);
inline constexpr HRESULT E_FILE_NOT_FOUND = HrFromBits(0x80070002);  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
inline constexpr HRESULT E_DISK_FULL = HrFromBits(0x80070070);       // HRESULT_FROM_WIN32(ERROR_DISK_FULL)
inline constexpr HRESULT E_WRITE_FAULT = HrFromBits(0x8007001D);     // HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)

// The 0x8002 codes belong to automation calls. They are not listed in numeric order, so search the
// whole group before adding one.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HrFromBits(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HrFromBits(0x80020003);
// Automation also uses this value inside a VT_ERROR variant to mark an optional argument that was
// left out.
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = HrFromBits(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HrFromBits(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HrFromBits(0x80020006);
// Tells the caller of Invoke that the real error is in the EXCEPINFO.
inline constexpr HRESULT DISP_E_EXCEPTION = HrFromBits(0x80020009);
inline constexpr HRESULT DISP_E_BADVARTYPE = HrFromBits(0x80020008);
inline constexpr HRESULT DISP_E_OVERFLOW = HrFromBits(0x8002000A);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HrFromBits(0x8002000E);
inline constexpr HRESULT DISP_E_BADINDEX = HrFromBits(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = HrFromBits(0x8002000D);
inline constexpr HRESULT DISP_E_NONAMEDARGS = HrFromBits(0x80020007);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = HrFromBits(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HrFromBits(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = HrFromBits(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = HrFromBits(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = HrFromBits(0x80040151);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = HrFromBits(0x8002802B);
inline constexpr HRESULT CO_E_CLASSSTRING = HrFromBits(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = HrFromBits(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = HrFromBits(0x800401F9);
// The three connection codes end at 0x80040202, below the range 0x80040300 to 0x8004030A that
// HresultForListedCode yields for -10 to -20, so the two sets cannot be confused.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = HrFromBits(0x80040200);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = HrFromBits(0x80040202);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = HrFromBits(0x80040201);

// Media runtime codes.
inline constexpr HRESULT NS_E_NO_MORE_SAMPLES = HrFromBits(0xC00D0BCF);
// The 0xC00D codes have bit 30 set as well as the sign bit. FAILED holds for them, but
// MAKE_HRESULT(1, 0xD, code) would give 0x800D and not match.
inline constexpr HRESULT NS_E_UNSUPPORTED_PROPERTY = HrFromBits(0xC00D0BCD);
inline constexpr HRESULT NS_E_INVALID_REQUEST = HrFromBits(0xC00D002B);
inline constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = HrFromBits(0xC00D0BB8);
inline constexpr HRESULT NS_E_INVALID_OUTPUT_FORMAT = HrFromBits(0xC00D0B69);
inline constexpr HRESULT NS_E_INVALID_DATA = HrFromBits(0xC00D002F);
inline constexpr HRESULT NS_E_FILE_OPEN_FAILED = HrFromBits(0xC00D001D);
inline constexpr HRESULT NS_E_FILE_WRITE = HrFromBits(0xC00D0013);
inline constexpr HRESULT NS_E_FILE_INIT_FAILED = HrFromBits(0xC00D001E);
inline constexpr HRESULT NS_E_DRM_UNSUPPORTED_PROPERTY = HrFromBits(0xC00D2726);
inline constexpr HRESULT NS_E_PROTECTED_CONTENT = HrFromBits(0xC00D0BBE);  // content is encrypted
inline constexpr HRESULT NS_E_NOT_CONFIGURED = HrFromBits(0xC00D0031);
inline constexpr HRESULT NS_E_INVALID_STREAM = HrFromBits(0xC00D0034);
inline constexpr HRESULT NS_E_CODEC_UNAVAILABLE = HrFromBits(0xC00D0BC1);
// These two share the 0xC00D prefix with the codes above, so the prefix alone does not tell the
// groups apart.
inline constexpr HRESULT ASF_E_BUFFERTOOSMALL = HrFromBits(0xC00D07D1);
inline constexpr HRESULT ASF_E_NOTFOUND = HrFromBits(0xC00D07F0);

}  // namespace kolvat
