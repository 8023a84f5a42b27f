/*
 * Divides path names at slashes only; without one, npos results.
 */
#include "textio/path_name.h"

namespace kromatix {

bool IsPathSeparator(char c) { return c == '/'; }

size_t LastPathSeparator(LineView name) { return name.rfind('/'); }

}  // namespace kromatix
