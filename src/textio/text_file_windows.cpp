#include "textio/text_file.h"

#include <errno.h>

#include "textio/failure_stop.h"
#include "textio/terminal_text.h"
#include "textio/windows_system.h"

namespace kromatix {

namespace {

bool HoldsNul(LineView name) { return name.find('\0') != LineView::npos; }

// A name for the file that standard input was redirected from.
bool IsStandardInput(const LineText& name) {
  return SameIdentity(IdentityOf(0), IdentityOfName(name));
}

void CloseOrStop(int fd, const TextFile& file) {
  DWORD error = 0;
  if (!CloseDescriptor(fd, error)) StopOnFailure(kCloseFailure, "close", file.name, static_cast<int>(error));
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

void CreateForWriting(TextFile& file, LineView name) {
  file.output.clear();
  file.output.reserve(kOutputBufferSize);
  file.holdsAll = false;
  if (name.empty()) {
    file.name = "standard output";
    file.fd = 1;
    file.ownsFd = false;
    file.identity = IdentityOf(1);
    file.shownOnTerminal = IsConsole(HandleOf(1));
    file.terminalUtf8 = file.shownOnTerminal && TerminalShowsUtf8();
    return;
  }
  file.name.assign(name);
  if (HoldsNul(name)) StopOnFailure(kInvalidName, "create", file.name, "Invalid file name");
  const int systemError = OpenReplaceTarget(file.target, name);
  if (systemError != 0) StopOnFailure(ErrorNumber(systemError, kCreateFailure), "create", file.name, systemError);
  file.fd = file.target.fd;
  file.ownsFd = false;  // closed by CommitReplacement
  file.holdsAll = file.target.way != ReplaceWay::kShared;
  file.identity = file.target.identity;
}

void PassOverUnreadInput(TextFile& file) {
  InputBuffer& input = *file.input;
  if (&input != &StandardInput() || IsConsole(HandleOf(input.fd))) return;
  while (FillInput(input)) input.position = input.end;
}

void CloseFile(TextFile& file) {
  if (file.input == &file.ownInput && file.ownInput.fd >= 0) {
    if (file.ownsFd) CloseOrStop(file.ownInput.fd, file);
    file.ownInput.fd = -1;
  }
  if (file.holdsAll) {
    if (file.target.regular) HoldInterrupts();
    CommitReplacement(file.target, file.output, file.name);
    // The file the name holds now, whichever way it was replaced.
    file.identity = IdentityOfName(file.name);
    file.output.clear();
    file.holdsAll = false;
  } else {
    StoreOutput(file);
    if (file.fd >= 0 && file.ownsFd) CloseOrStop(file.fd, file);
  }
  file.fd = -1;
}

void DiscardFile(TextFile& file) {
  DWORD ignored = 0;
  if (file.input == &file.ownInput && file.ownInput.fd >= 0 && file.ownsFd) CloseDescriptor(file.ownInput.fd, ignored);
  file.ownInput.fd = -1;
  file.input = nullptr;
  AbandonReplacement(file.target);
  file.fd = -1;
  file.ownsFd = false;
  file.holdsAll = false;
  file.shownOnTerminal = false;
  file.output.clear();
  file.identity = FileIdentity{};
}

}  // namespace kromatix
