/*
 * Splits names at either slash or a drive's colon and tests folders by their attributes.
 */
#include "textio/system/path_name.h"

#include "textio/system/windows_system.h"

namespace kromatix {

bool IsPathSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

size_t LastPathSeparator(LineView name) { return name.find_last_of("/\\:"); }

bool IsFolder(const LineText& path) {
  const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace kromatix
