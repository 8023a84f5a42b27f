#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/console/text_console_platform.h"

namespace kromatix {

namespace {

// Output sent to /dev/null: nobody can see it, so none is built.
bool GoesNowhere(int fd) {
  struct stat output;
  struct stat nowhere;
  return fstat(fd, &output) == 0 && S_ISCHR(output.st_mode) && stat("/dev/null", &nowhere) == 0 &&
         output.st_rdev == nowhere.st_rdev;
}

// A closed standard error is held read-only, so that it fails every write
// as the closed one did.
void KeepClosedNumber(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int placeholder = open("/dev/null", O_RDONLY);
  if (placeholder < 0 || placeholder == fd) return;
  dup2(placeholder, fd);
  close(placeholder);
}

}  // namespace

ConsoleStream OpenStandardError() {
  KeepClosedNumber(2);
  ConsoleStream stream;
  stream.terminal = isatty(2) == 1;
  winsize window{};
  if (stream.terminal && ioctl(2, TIOCGWINSZ, &window) == 0) stream.width = window.ws_col;
  stream.unseen = !stream.terminal && GoesNowhere(2) && (fcntl(2, F_GETFL) & O_ACCMODE) != O_RDONLY;
  return stream;
}

}  // namespace kromatix
