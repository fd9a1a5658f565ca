#pragma once
// Public header; the implementation includes it by its old name.
#include "kolvatwmv/ikolvat_profile_manager.h"
#include "platform/com/dispatch.h"
