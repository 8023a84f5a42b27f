#pragma once

#include "common/line_text.h"

namespace kromatix {

// A folder that holds a file the run made, or the PCB file's target, as
// each platform holds it: POSIX open as a descriptor (`fd`), so that it is
// the same folder even if it is renamed meanwhile; Windows as the folder
// part of the name as given, with its separator ("art\", "C:", or empty for
// the current folder), to which a name in it is appended (`path`). The
// other field stays as it starts.
struct FolderHandle {
  int fd = -1;
  LineText path;
};

}  // namespace kromatix
