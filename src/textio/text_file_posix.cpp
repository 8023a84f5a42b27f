#include "textio/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/failure_stop.h"
#include "textio/terminal_text.h"

namespace kromatix {

namespace {

LineText DirectoryOf(LineView path) {
  const size_t slash = path.rfind('/');
  if (slash == LineView::npos) return ".";
  if (slash == 0) return "/";
  return LineText(path.substr(0, slash));
}

bool IsDirectory(const LineText& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A missing file and a missing directory on its way are told apart.
int OpenErrorNumber(int systemError, const LineText& path, int fallback) {
  if (systemError == ENOENT && !IsDirectory(DirectoryOf(path))) return 3;
  return ErrorNumber(systemError, fallback);
}

[[noreturn]] void StopOnCreate(int systemError, const TextFile& file, const LineText& path) {
  StopOnFailure(OpenErrorNumber(systemError, path, kCreateFailure), "create", file.name, systemError);
}

bool HoldsNul(LineView name) { return name.find('\0') != LineView::npos; }

// The file standard input is, looked up once.
const FileIdentity& StandardInputIdentity() {
  static const FileIdentity identity = IdentityOf(0);
  return identity;
}

void UseStandardInput(TextFile& file) {
  // The art owns the rest of standard input, read through the buffer that
  // the console shares.
  file.input = &StandardInput();
  file.identity = StandardInputIdentity();
}

[[noreturn]] void StopOnOpen(int fd, int number, const TextFile& file, int systemError) {
  close(fd);
  StopOnFailure(number, "open", file.name, systemError);
}

}  // namespace

void OpenForReading(TextFile& file, LineView name) {
  file.input = nullptr;
  file.name.assign(name);
  if (HoldsNul(name)) StopOnFailure(kInvalidName, "open", file.name, "Invalid file name");
  if (name.empty()) {
    file.name = "standard input";
    UseStandardInput(file);
    return;
  }
  const int fd = open(file.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    StopOnFailure(OpenErrorNumber(errno, file.name, kOpenFailure), "open", file.name, errno);
  }
  struct stat status;
  if (fstat(fd, &status) != 0) StopOnOpen(fd, kOpenFailure, file, errno);
  if (S_ISDIR(status.st_mode)) StopOnOpen(fd, 5, file, EISDIR);
  file.identity = {true, status.st_dev, status.st_ino};
  // A name for the file that standard input is (/dev/stdin, or the file it
  // was redirected from) reads as an empty name does.
  if (SameIdentity(file.identity, StandardInputIdentity())) {
    close(fd);
    UseStandardInput(file);
    return;
  }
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
    file.shownOnTerminal = isatty(1) == 1;
    file.terminalUtf8 = file.shownOnTerminal && TerminalShowsUtf8();
    return;
  }
  file.name.assign(name);
  if (HoldsNul(name)) StopOnFailure(kInvalidName, "create", file.name, "Invalid file name");
  const int systemError = OpenReplaceTarget(file.target, name);
  if (systemError != 0) StopOnCreate(systemError, file, file.name);
  file.fd = file.target.fd;
  file.ownsFd = false;  // closed by CommitReplacement
  file.holdsAll = file.target.way != ReplaceWay::kShared;
  file.identity = file.target.identity;
}

void PassOverUnreadInput(TextFile& file) {
  InputBuffer& input = *file.input;
  if (&input != &StandardInput() || isatty(input.fd) == 1) return;
  while (FillInput(input)) input.position = input.end;
}

void CloseFile(TextFile& file) {
  if (file.input == &file.ownInput && file.ownInput.fd >= 0) {
    if (file.ownsFd && close(file.ownInput.fd) != 0) StopOnFailure(kCloseFailure, "close", file.name, errno);
    file.ownInput.fd = -1;
  }
  if (file.holdsAll) {
    if (file.target.regular) HoldInterrupts();
    CommitReplacement(file.target, file.output, file.name);
    file.identity = file.target.identity;
    file.output.clear();
    file.holdsAll = false;
  } else {
    StoreOutput(file);
    if (file.fd >= 0 && file.ownsFd && close(file.fd) != 0) StopOnFailure(kCloseFailure, "close", file.name, errno);
  }
  file.fd = -1;
}

void DiscardFile(TextFile& file) {
  if (file.input == &file.ownInput && file.ownInput.fd >= 0 && file.ownsFd) close(file.ownInput.fd);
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
