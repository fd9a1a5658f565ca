#pragma once
// How many threads a reader decodes ahead on and a writer encodes on when
// the caller asks for no number: the one rule for every face.

namespace kolvat {

// The largest count a setting may ask for.
inline constexpr int kMaxThreads = 64;

// KOLVAT_THREADS when it holds a whole number from 1 to kMaxThreads (a C++
// host's setting), else the processors this process may run on, at most 8:
// past 8 the groups in flight cost more memory than the threads gain.
int DefaultThreads();

}  // namespace kolvat
