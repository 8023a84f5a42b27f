/*
 * Creates a folder path by trying the deepest folder first and climbing only while a parent is
 * missing.
 */
#include "textio/system/folder_creation.h"

#include "textio/system/folder_creation_platform.h"
#include "textio/system/path_name.h"

namespace kromatix {

int CreateFolders(LineView folder) {
  // Separators at the end name the same folder.
  while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.remove_suffix(1);
  if (folder.empty()) return 0;
  const LineText name(folder);
  bool parentMissing = false;
  int systemError = MakeFolder(name, parentMissing);
  if (systemError == 0 || !parentMissing) return systemError;
  const size_t separator = LastPathSeparator(folder);
  if (separator == LineView::npos || separator == 0) return systemError;
  // For "a/b/c" with only "a" there, the first try fails, this call makes "a/b", and the retry
  // below makes "a/b/c".
  const int parentError = CreateFolders(folder.substr(0, separator));
  if (parentError != 0) return parentError;
  return MakeFolder(name, parentMissing);
}

}  // namespace kromatix
