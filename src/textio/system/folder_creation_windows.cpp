/*
 * Makes one folder with CreateDirectoryW; a name already there counts as success, and
 * ERROR_PATH_NOT_FOUND is what tells the caller to make the parent first.
 */
#include "textio/system/folder_creation_platform.h"

#include "textio/system/windows_system.h"

namespace kromatix {

int MakeFolder(const LineText& folder, bool& parentMissing) {
  parentMissing = false;
  if (CreateDirectoryW(WideName(folder).c_str(), nullptr) != 0) return 0;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return 0;
  parentMissing = error == ERROR_PATH_NOT_FOUND;
  return static_cast<int>(error);
}

}  // namespace kromatix
