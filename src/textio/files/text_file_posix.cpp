/*
 * Opens a file for reading and takes its identity and kind from the open descriptor, so that both
 * describe the very file that will be read.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/system/failure_stop.h"
#include "textio/files/text_file_platform.h"

namespace kromatix {

namespace {

[[noreturn]] void StopOnOpen(int fd, int number, const LineText& name, int systemError) {
  // `systemError` was passed by value, so close may change errno without spoiling the message.
  close(fd);
  StopOnFailure(number, "open", name, systemError);
}

}  // namespace

int OpenFileForReading(const LineText& name, FileIdentity& identity, bool& characterDevice) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) StopOnFailure(ErrorNumberOfOpen(errno, name, kOpenFailure), "open", name, errno);
  struct stat status;
  if (fstat(fd, &status) != 0) StopOnOpen(fd, kOpenFailure, name, errno);
  // A read-only open succeeds on a folder.
  if (S_ISDIR(status.st_mode)) StopOnOpen(fd, 5, name, EISDIR);
  identity = {true, status.st_dev, status.st_ino};
  characterDevice = S_ISCHR(status.st_mode);
  return fd;
}

}  // namespace kromatix
