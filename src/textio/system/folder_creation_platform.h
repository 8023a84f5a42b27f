#pragma once

#include "common/line_text.h"

namespace kromatix {

// The system calls of folder creation, one source per platform.

// Makes one folder, whose parent exists. Returns 0 when it was made or
// something of that name is already there; otherwise the system error,
// with `parentMissing` set when the folder above it is missing.
int MakeFolder(const LineText& folder, bool& parentMissing);

}  // namespace kromatix
