#pragma once

#include "common/line_text.h"

namespace kromatix {

// Makes `folder` and every missing folder above it, as `mkdir -p` does,
// with the mode the umask leaves. A folder that is already there is left as
// it is. Returns 0, or the system error that kept one from being made.
int CreateFolders(LineView folder);

// What each platform provides: makes one folder, whose parent exists.
// Returns 0 when it was made or something of that name is already there;
// otherwise the system error, with `parentMissing` set when the folder
// above it is missing.
int MakeFolder(const LineText& folder, bool& parentMissing);

}  // namespace kromatix
