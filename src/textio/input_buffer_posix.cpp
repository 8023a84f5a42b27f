/*
 * Reads and writes descriptors with the POSIX calls, repeating a call that a signal interrupted
 * before it moved any bytes.
 */
#include "textio/input_buffer.h"

#include <errno.h>
#include <unistd.h>

#include "textio/failure_stop.h"

namespace kromatix {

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
    // No progress would mean an endless loop, so it is reported as a full disk.
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    // A write may take fewer bytes than asked, so the rest goes into the next round.
    at += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace kromatix
