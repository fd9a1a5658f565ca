#pragma once
// The library is built with hidden symbols; what a client may call is marked.
#if defined(KOLVAT_STATIC)
#define KOLVAT_API
#else
#define KOLVAT_API __attribute__((visibility("default")))
#endif
