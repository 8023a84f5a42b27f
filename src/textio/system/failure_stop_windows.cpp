/*
 * Supplies the Windows error tables and message text behind the failure stop.
 */
#include "textio/system/failure_stop.h"
#include "textio/system/failure_stop_platform.h"
#include "textio/system/windows_system.h"

namespace kromatix {

// A file that another process has locked or keeps in use counts as access denied (5), and an
// invalid name gets its own number instead of the caller's fallback.
const SystemErrorNumber kSystemErrorNumbers[] = {
    {ERROR_FILE_NOT_FOUND, 2},          {ERROR_PATH_NOT_FOUND, 3},
    {ERROR_INVALID_DRIVE, 3},           {ERROR_BAD_NETPATH, 3},
    {ERROR_ACCESS_DENIED, 5},           {ERROR_WRITE_PROTECT, 5},
    {ERROR_SHARING_VIOLATION, 5},       {ERROR_LOCK_VIOLATION, 5},
    {ERROR_INVALID_NAME, kInvalidName}, {0, 0},
};

const int kStorageFullErrors[] = {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, 0};

const int kMissingFileError = ERROR_FILE_NOT_FOUND;

LineText SystemErrorText(int systemError) { return SystemMessage(static_cast<DWORD>(systemError)); }

}  // namespace kromatix
