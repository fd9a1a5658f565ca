#pragma once
// The library is built with hidden symbols; what a client may call is marked.
#define KOLVAT_API __attribute__((visibility("default")))
