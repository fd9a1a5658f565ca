#pragma once
// Shapes of the arrays clients hand in and get back.
#include "platform/com/safearray.h"

namespace kolvat {

// A new video array: VT_UI1, bounds 0-3, 0..width-1, 0..height-1. Null on failure.
SAFEARRAY* CreateVideoArray(LONG width, LONG height);
// The empty result: a 1-dimensional byte array with 0 elements.
SAFEARRAY* CreateEmptyByteArray();
SAFEARRAY* CreateAudioArray(ULONG samples);  // VT_I2 vector, lower bound 0

// A client's video array: a live descriptor of VT_UI1 with 3 dimensions,
// lower bounds 0, a first dimension of 4 and a data block that holds the
// bounds. Gives its width and height.
bool CheckVideoArray(const SAFEARRAY* array, LONG* width, LONG* height);
// A client's audio array: a live 1-dimensional VT_I2 descriptor, lower bound 0.
bool CheckAudioArray(const SAFEARRAY* array, ULONG* elements);

}  // namespace kolvat
