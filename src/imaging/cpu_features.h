#pragma once
// Which vector units the running processor offers. Optimised kernels are picked
// at run time; the portable kernels stay the reference they are tested against.

namespace kolvat {

// Tests turn the vector kernels off to run the portable ones on any machine.
inline bool& VectorKernelsAllowed() {
  static bool allowed = true;
  return allowed;
}

#if defined(__x86_64__) || defined(__i386__)
#define KOLVAT_X86 1
inline bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && VectorKernelsAllowed();
}
// 512-bit registers with byte and word lanes (and the same operations on 256
// and 128 bits), the operating system saving them.
inline bool CpuHasAvx512Bw() {
  static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return has && VectorKernelsAllowed();
}
// The same with byte permutes across the whole register (VBMI).
inline bool CpuHasAvx512Vbmi() {
  static const bool has = __builtin_cpu_supports("avx512vbmi");
  return has && CpuHasAvx512Bw();
}
#else
inline bool CpuHasAvx2() { return false; }
inline bool CpuHasAvx512Bw() { return false; }
inline bool CpuHasAvx512Vbmi() { return false; }
#endif

}  // namespace kolvat
