#include "textio/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "textio/failure_stop.h"

namespace kromatix {

namespace {

inline constexpr size_t kOutputBufferSize = 64 * 1024;
inline constexpr char kCtrlZ = 0x1A;
inline constexpr int kMostLinksFollowed = 40;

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

void StoreOutput(TextFile& file) {
  if (file.fd < 0 || file.output.empty()) return;
  const char* bytes = file.output.data();
  size_t size = file.output.size();
  while (size > 0) {
    const ssize_t put = write(file.fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) StopOnFailure(kWriteFailure, "write", file.name, put < 0 ? errno : ENOSPC);
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  file.output.clear();
}

// The file a name stands for once its symbolic links are followed: the
// link's target is what gets replaced, not the link.
LineText FollowLinks(const TextFile& file, LineView name) {
  LineText path(name);
  for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    LineText target(static_cast<size_t>(status.st_size) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) StopOnCreate(errno, file, path);
    target.resize(static_cast<size_t>(length));
    if (target.front() == '/') {
      path = target;
    } else {
      path = DirectoryOf(path) + "/" + target;
    }
  }
  StopOnCreate(ELOOP, file, path);
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void OpenForReading(TextFile& file, LineView name) {
  file.input = nullptr;
  if (name.empty()) {
    file.name = "standard input";
    file.input = &StandardInput();
    return;
  }
  file.name.assign(name);
  const int fd = open(file.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    StopOnFailure(OpenErrorNumber(errno, file.name, kOpenFailure), "open", file.name, errno);
  }
  struct stat status;
  if (fstat(fd, &status) != 0) StopOnFailure(kOpenFailure, "open", file.name, errno);
  if (S_ISDIR(status.st_mode)) StopOnFailure(5, "open", file.name, EISDIR);
  OpenInputDescriptor(file.ownInput, fd, file.name);
  file.ownsFd = true;
  file.input = &file.ownInput;
}

void CreateForWriting(TextFile& file, LineView name) {
  file.output.clear();
  file.output.reserve(kOutputBufferSize);
  file.temporaryPath.clear();
  if (name.empty()) {
    file.name = "standard output";
    file.fd = 1;
    file.ownsFd = false;
    return;
  }
  file.name.assign(name);
  file.targetPath = FollowLinks(file, name);
  struct stat status;
  const bool exists = stat(file.targetPath.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) StopOnCreate(errno, file, file.targetPath);
  if (exists && S_ISDIR(status.st_mode)) StopOnCreate(EISDIR, file, file.targetPath);
  file.ownsFd = true;
  if (exists && !S_ISREG(status.st_mode)) {
    file.fd = open(file.targetPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (file.fd < 0) StopOnCreate(errno, file, file.targetPath);
    return;
  }
  // A file the user may not write stays as it is, as it would if it were
  // opened in place.
  if (exists && access(file.targetPath.c_str(), W_OK) != 0) StopOnCreate(errno, file, file.targetPath);
  file.temporaryPath = DirectoryOf(file.targetPath) + "/.kromatix-XXXXXX";
  const sigset_t interrupts = HoldInterrupts();
  file.fd = mkostemp(file.temporaryPath.data(), O_CLOEXEC);
  const int systemError = errno;
  if (file.fd >= 0) RegisterTemporaryFile(file.temporaryPath);
  ReleaseInterrupts(interrupts);
  if (file.fd < 0) {
    StopOnFailure(systemError == ENOENT ? 3 : ErrorNumber(systemError, kCreateFailure), "create",
                  file.name, systemError);
  }
  const mode_t mode = exists ? status.st_mode & 07777 : NewFileMode();
  if (fchmod(file.fd, mode) != 0) StopOnCreate(errno, file, file.targetPath);
}

void OpenMemoryForReading(TextFile& file, LineView bytes) {
  file.name = "memory";
  OpenInputMemory(file.ownInput, bytes, file.name);
  file.input = &file.ownInput;
  file.ownsFd = false;
}

void CreateMemoryForWriting(TextFile& file) {
  file.name = "memory";
  file.fd = -1;
  file.ownsFd = false;
  file.output.clear();
  file.temporaryPath.clear();
}

bool AtEnd(TextFile& file) {
  InputBuffer& input = *file.input;
  return !FillInput(input) || input.data[input.position] == kCtrlZ;
}

void ReadLine(TextFile& file, LineText& line) {
  line.clear();
  InputBuffer& input = *file.input;
  while (FillInput(input)) {
    const char* start = input.data + input.position;
    const size_t available = input.end - input.position;
    const void* cr = memchr(start, '\r', available);
    const size_t untilCr = cr ? static_cast<size_t>(static_cast<const char*>(cr) - start) : available;
    const void* ctrlZ = memchr(start, kCtrlZ, untilCr);
    const size_t taken = ctrlZ ? static_cast<size_t>(static_cast<const char*>(ctrlZ) - start) : untilCr;
    if (line.size() < kLongestLine) line.append(start, std::min(taken, kLongestLine - line.size()));
    input.position += taken;
    if (ctrlZ) return;
    if (cr) {
      ++input.position;
      if (FillInput(input) && input.data[input.position] == '\n') ++input.position;
      return;
    }
  }
}

void WriteText(TextFile& file, LineView text) {
  file.output.append(text);
  if (file.output.size() >= kOutputBufferSize) StoreOutput(file);
}

void WriteChar(TextFile& file, uint8_t byte) {
  file.output.push_back(static_cast<char>(byte));
  if (file.output.size() >= kOutputBufferSize) StoreOutput(file);
}

void EndLine(TextFile& file) { WriteText(file, "\r\n"); }

void CloseFile(TextFile& file) {
  StoreOutput(file);
  if (file.input == &file.ownInput && file.ownInput.fd >= 0) {
    if (file.ownsFd && close(file.ownInput.fd) != 0) StopOnFailure(kCloseFailure, "close", file.name, errno);
    file.ownInput.fd = -1;
  }
  if (file.fd >= 0 && file.ownsFd) {
    // Some file systems report a failed store only when the file is closed.
    if (close(file.fd) != 0) {
      StopOnFailure(errno == ENOSPC || errno == EDQUOT ? kWriteFailure : kCloseFailure, "close", file.name, errno);
    }
  }
  file.fd = -1;
  if (!file.temporaryPath.empty()) {
    if (rename(file.temporaryPath.c_str(), file.targetPath.c_str()) != 0) {
      StopOnFailure(ErrorNumber(errno, kCloseFailure), "close", file.name, errno);
    }
    ForgetTemporaryFile();
    file.temporaryPath.clear();
  }
}

}  // namespace kromatix
