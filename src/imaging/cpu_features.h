#pragma once
// Which vector units the running processor offers. Optimised kernels are picked
// at run time; the portable kernels stay the reference they are tested against.

namespace kolvat {

inline bool CpuHasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

inline bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace kolvat
