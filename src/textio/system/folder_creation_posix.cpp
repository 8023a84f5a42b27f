/*
 * Makes one folder with mkdir, taking an existing name as success and ENOENT as a missing parent.
 */
#include <errno.h>
#include <sys/stat.h>

#include "textio/system/folder_creation_platform.h"

namespace kromatix {

int MakeFolder(const LineText& folder, bool& parentMissing) {
  parentMissing = false;
  if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  parentMissing = errno == ENOENT;
  return errno;
}

}  // namespace kromatix
