#include "textio/system/failure_stop.h"

#include <errno.h>
#include <string.h>

#include "textio/system/failure_stop_platform.h"

namespace kromatix {

const SystemErrorNumber kSystemErrorNumbers[] = {
    {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EROFS, 5}, {EISDIR, 5}, {0, 0},
};

bool MeansStorageFull(int systemError) { return systemError == ENOSPC || systemError == EDQUOT; }

void StopOnFailure(int number, LineView operation, LineView name, int systemError) {
  StopOnFailure(number, operation, name, LineView(strerror(systemError)));
}

void StopOnMissingFile(LineView operation, LineView name) { StopOnFailure(2, operation, name, ENOENT); }

}  // namespace kromatix
