#pragma once

#include <cstddef>

#include "common/line_text.h"

namespace kromatix {

// Whether `c` ends a directory part of a file name: '/' everywhere, and on
// Windows also '\' and the ':' of a drive.
bool IsPathSeparator(char c);

// Where the last separator of `name` stands, or npos when it has none: what
// follows it is the base name.
size_t LastPathSeparator(LineView name);

// Whether `path` names a folder, once the system has followed its links.
bool IsFolder(const LineText& path);

}  // namespace kromatix
