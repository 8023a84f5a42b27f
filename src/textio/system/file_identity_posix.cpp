/*
 * Identifies files by device and inode through fstat and stat; a failed call or a negative
 * descriptor gives an unknown identity, which SameIdentity never matches.
 */
#include "textio/system/file_identity.h"

#include <sys/stat.h>

namespace kromatix {

FileIdentity IdentityOf(int fd) {
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return {};
  return {true, status.st_dev, status.st_ino};
}

FileIdentity IdentityOfName(const LineText& name) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return {};
  return {true, status.st_dev, status.st_ino};
}

}  // namespace kromatix
