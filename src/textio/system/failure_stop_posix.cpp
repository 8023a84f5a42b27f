/*
 * Supplies the POSIX error tables, each closed by its 0 entry, and strerror's text copied into a
 * LineText.
 */
#include <errno.h>
#include <string.h>

#include "textio/system/failure_stop_platform.h"

namespace kromatix {

const SystemErrorNumber kSystemErrorNumbers[] = {
    {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EROFS, 5}, {EISDIR, 5}, {0, 0},
};

const int kStorageFullErrors[] = {ENOSPC, EDQUOT, 0};

const int kMissingFileError = ENOENT;

LineText SystemErrorText(int systemError) { return strerror(systemError); }

}  // namespace kromatix
