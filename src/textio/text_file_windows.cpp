#include "textio/text_file.h"

#include <errno.h>

#include "textio/failure_stop.h"
#include "textio/terminal_text.h"
#include "textio/windows_system.h"

namespace kromatix {

namespace {


// A name for the file that standard input was redirected from.
bool IsStandardInput(const LineText& name) {
  return SameIdentity(IdentityOf(0), IdentityOfName(name));
}


}  // namespace

void OpenForReading(TextFile& file, LineView name) {
  file.input = nullptr;
  file.name.assign(name);
  if (HoldsNul(name)) StopOnFailure(kInvalidName, "open", file.name, "Invalid file name");
  if (name.empty() || IsStandardInput(file.name)) {
    // The art owns the rest of standard input, read through the buffer
    // that the console shares.
    if (name.empty()) file.name = "standard input";
    file.input = &StandardInput();
    file.identity = IdentityOf(0);
    return;
  }
  // A directory is refused by the system itself (access denied), as it is
  // opened without backup semantics.
  const HANDLE handle = CreateFileW(WideName(name).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    int error = static_cast<int>(GetLastError());
    // A wildcard pattern that matched no file stays as it was typed, and
    // is what it stands for: a missing file.
    if (error == ERROR_INVALID_NAME && name.find_first_of("*?") != LineView::npos) error = ERROR_FILE_NOT_FOUND;
    StopOnFailure(ErrorNumber(error, kOpenFailure), "open", file.name, error);
  }
  const int fd = DescriptorOf(handle, false);
  if (fd < 0) {
    CloseHandle(handle);
    StopOnFailure(kOpenFailure, "open", file.name, "Too many open files");
  }
  file.identity = IdentityOfHandle(handle);
  OpenInputDescriptor(file.ownInput, fd, file.name);
  file.ownsFd = true;
  file.input = &file.ownInput;
}

bool IsTerminalDescriptor(int fd) { return IsConsole(HandleOf(fd)); }

void CloseDescriptorOrStop(int fd, const TextFile& file) {
  DWORD error = 0;
  if (!CloseDescriptor(fd, error)) StopOnFailure(kCloseFailure, "close", file.name, static_cast<int>(error));
}

void CloseDescriptorQuietly(int fd) {
  DWORD ignored = 0;
  CloseDescriptor(fd, ignored);
}

void StopOnCreate(int systemError, const TextFile& file) {
  StopOnFailure(ErrorNumber(systemError, kCreateFailure), "create", file.name, systemError);
}

}  // namespace kromatix
