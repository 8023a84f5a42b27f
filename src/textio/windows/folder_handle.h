#pragma once

#include "common/line_text.h"

namespace kromatix {

// A folder that holds a file the run made, or the PCB file's target: the
// folder part of the name as given, with its separator ("art\", "C:", or
// empty for the current folder), to which a name in it is appended.
using FolderHandle = LineText;
inline const FolderHandle kNoFolder;

}  // namespace kromatix
