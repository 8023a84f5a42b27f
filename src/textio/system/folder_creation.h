#pragma once

#include "common/line_text.h"

namespace kromatix {

// Makes `folder` and every missing folder above it, as `mkdir -p` does,
// with the mode the umask leaves. A folder that is already there is left as
// it is. Returns 0, or the system error that kept one from being made.
int CreateFolders(LineView folder);

}  // namespace kromatix
