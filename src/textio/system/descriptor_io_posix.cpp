#include "textio/system/descriptor_io.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "textio/system/failure_stop.h"

namespace kromatix {

namespace {

// How long the last words of a run wait for a descriptor that takes no
// output (a terminal stopped with Ctrl-S, a pipe nobody reads).
inline constexpr int kStuckMilliseconds = 1000;

}  // namespace

size_t ReadDescriptor(int fd, char* into, size_t size, LineView name) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) StopOnFailure(ErrorNumber(errno, kReadFailure), "read", name, errno);
  }
}

bool WriteAll(int fd, LineView bytes) {
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t put = write(fd, at, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    at += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

bool WriteUnlessStuck(int fd, LineView bytes) {
  pollfd ready{fd, POLLOUT, 0};
  return poll(&ready, 1, kStuckMilliseconds) == 1 && (ready.revents & POLLOUT) != 0 && WriteAll(fd, bytes);
}

bool CloseDescriptor(int fd) { return close(fd) == 0; }

bool IsTerminalDescriptor(int fd) { return isatty(fd) == 1; }

}  // namespace kromatix
