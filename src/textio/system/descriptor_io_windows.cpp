/*
 * Reads, writes and closes descriptors through the Windows handles behind them, sending consoles
 * to their own byte routines and the rest to ReadFile and WriteFile. A failed read ends the
 * conversion through StopOnFailure, while a failed write or close returns false and leaves the
 * system's error code, not a C one, in errno.
 */
#include "textio/system/descriptor_io.h"

#include <errno.h>
#include <io.h>
#include <stdlib.h>

#include "textio/system/console_device_windows.h"
#include "textio/system/failure_stop.h"
#include "textio/system/windows_system.h"

namespace kromatix {

size_t ReadDescriptor(int fd, char* into, size_t size, LineView name) {
  const HANDLE handle = HandleOf(fd);
  DWORD error = 0;
  if (IsConsole(handle)) {
    size_t got = 0;
    const bool read = ReadConsoleBytes(handle, into, size, got, error);
    if (read && got > 0) return got;
    // Ctrl-C can also cut a console read short, so the handler gets time to end the process before
    // 0 bytes count as the end of input.
    AwaitInterruptEnd(!read && error == ERROR_OPERATION_ABORTED);
    if (read) return 0;
  } else {
    DWORD got = 0;
    // A DWORD has 32 bits: uncapped, a size of exactly 4 GiB would become 0 and look like the end
    // of input.
    const DWORD wanted = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    if (ReadFile(handle, into, wanted, &got, nullptr) != 0) return got;
    error = GetLastError();
    // The writer of a pipe has closed it: the end of the input.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  }
  StopOnFailure(ErrorNumber(static_cast<int>(error), kReadFailure), "read", name, static_cast<int>(error));
}

bool WriteAll(int fd, LineView bytes) {
  const HANDLE handle = HandleOf(fd);
  DWORD error = 0;
  if (IsConsole(handle)) {
    if (WriteConsoleBytes(handle, bytes, error)) return true;
    errno = static_cast<int>(error);
    return false;
  }
  const char* at = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    DWORD put = 0;
    const DWORD wanted = static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30));
    if (WriteFile(handle, at, wanted, &put, nullptr) == 0) {
      errno = static_cast<int>(GetLastError());
      return false;
    }
    // A write that succeeds but stores nothing would repeat forever, so it counts as a full disk.
    if (put == 0) {
      errno = ERROR_DISK_FULL;
      return false;
    }
    at += put;
    left -= put;
  }
  return true;
}

bool WriteUnlessStuck(int fd, LineView bytes) { return WriteAll(fd, bytes); }

bool CloseDescriptor(int fd) {
  if (_close(fd) == 0) return true;
  errno = static_cast<int>(_doserrno);
  return false;
}

bool IsTerminalDescriptor(int fd) { return IsConsole(HandleOf(fd)); }

}  // namespace kromatix
