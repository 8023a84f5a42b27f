#include "textio/system/failure_stop.h"
#include "textio/files/text_file_platform.h"
#include "textio/system/windows_system.h"

namespace kromatix {

int OpenFileForReading(const LineText& name, FileIdentity& identity, bool& characterDevice) {
  // A folder is refused by the system itself (access denied), as it is
  // opened without backup semantics.
  const HANDLE handle =
      CreateFileW(WideName(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    int error = static_cast<int>(GetLastError());
    // A wildcard pattern that matched no file stays as it was typed, and
    // is what it stands for: a missing file.
    if (error == ERROR_INVALID_NAME && name.find_first_of("*?") != LineView::npos) error = ERROR_FILE_NOT_FOUND;
    StopOnFailure(ErrorNumber(error, kOpenFailure), "open", name, error);
  }
  identity = IdentityOfHandle(handle);
  characterDevice = GetFileType(handle) == FILE_TYPE_CHAR;
  const int fd = DescriptorOf(handle, false);
  if (fd < 0) {
    CloseHandle(handle);
    StopOnFailure(kOpenFailure, "open", name, ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

}  // namespace kromatix
