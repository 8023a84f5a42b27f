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

bool IsTerminalDescriptor(int fd) { return isatty(fd) == 1; }

void CloseDescriptorOrStop(int fd, const TextFile& file) {
  if (close(fd) != 0) StopOnFailure(kCloseFailure, "close", file.name, errno);
}

void CloseDescriptorQuietly(int fd) { close(fd); }

void StopOnCreate(int systemError, const TextFile& file) {
  StopOnFailure(OpenErrorNumber(systemError, file.name, kCreateFailure), "create", file.name, systemError);
}

}  // namespace kromatix
