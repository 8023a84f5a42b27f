#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/system/unfinished_file_platform.h"

namespace kromatix {

// Async-signal-safe: the name is looked up in its folder, and removed only
// while it still holds the file this run made.
void RemoveFileIfSame(const FolderHandle& folder, const LineText& name, const FileIdentity& identity) {
  struct stat status;
  if (fstatat(folder.fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!SameIdentity(identity, FileIdentity{true, status.st_dev, status.st_ino})) return;
  unlinkat(folder.fd, name.c_str(), 0);
}

}  // namespace kromatix
