/*
 * Divides path names at colons too: "C:a.ans" splits after "C:".
 */
#include "textio/path_name.h"

namespace kromatix {

bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

size_t LastPathSeparator(LineView name) { return name.find_last_of("/\\:"); }

}  // namespace kromatix
