#pragma once
// Public header; the implementation includes it by its old name.
#include "kolvatwmv/types.h"
