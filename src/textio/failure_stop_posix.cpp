#include "textio/failure_stop.h"

#include <errno.h>
#include <string.h>

namespace kromatix {

int ErrorNumber(int systemError, int fallback) {
  switch (systemError) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    default:
      return fallback;
  }
}

bool MeansStorageFull(int systemError) { return systemError == ENOSPC || systemError == EDQUOT; }

void StopOnFailure(int number, LineView operation, LineView name, int systemError) {
  StopOnFailure(number, operation, name, LineView(strerror(systemError)));
}

void StopOnMissingFile(LineView operation, LineView name) { StopOnFailure(2, operation, name, ENOENT); }

}  // namespace kromatix
