/*
 * Splits names at '/' alone and tests folders with stat, so a link to a folder counts as one.
 */
#include "textio/system/path_name.h"

#include <sys/stat.h>

namespace kromatix {

bool IsPathSeparator(char c) { return c == '/'; }

size_t LastPathSeparator(LineView name) { return name.rfind('/'); }

bool IsFolder(const LineText& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace kromatix
