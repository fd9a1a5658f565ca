#pragma once
// Public header; the implementation includes it by its old name.
#include "kolvatwmv/iwmv_file.h"
#include "platform/com/dispatch.h"
