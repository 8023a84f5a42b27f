#include "textio/failure_stop.h"

#include "textio/windows_system.h"

namespace kromatix {

int ErrorNumber(int systemError, int fallback) {
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
      return 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return 3;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return 5;
    case ERROR_INVALID_NAME:
      return kInvalidName;
    default:
      return fallback;
  }
}

bool MeansStorageFull(int systemError) { return systemError == ERROR_DISK_FULL; }

void StopOnFailure(int number, LineView operation, LineView name, int systemError) {
  StopOnFailure(number, operation, name, LineView(SystemMessage(static_cast<DWORD>(systemError))));
}

void StopOnMissingFile(LineView operation, LineView name) {
  StopOnFailure(2, operation, name, ERROR_FILE_NOT_FOUND);
}

}  // namespace kromatix
