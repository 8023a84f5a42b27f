#pragma once

namespace kromatix {

// A folder that holds a file the run made, or the PCB file's target: open
// as a descriptor, so that it is the same folder even if it is renamed
// meanwhile.
using FolderHandle = int;
inline constexpr int kNoFolder = -1;

}  // namespace kromatix
