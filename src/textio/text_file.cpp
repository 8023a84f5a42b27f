#include "textio/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>

#include "textio/failure_stop.h"
#include "textio/terminal_text.h"

namespace kromatix {

namespace {

inline constexpr size_t kOutputBufferSize = 64 * 1024;
inline constexpr char kCtrlZ = 0x1A;
inline constexpr int kMostLinksFollowed = 40;
inline constexpr int kMostNameAttempts = 100;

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

void WriteOut(const TextFile& file, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t put = write(file.fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) StopOnFailure(kWriteFailure, "write", file.name, put < 0 ? errno : ENOSPC);
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

void StoreOutput(TextFile& file) {
  if (file.fd < 0 || file.output.empty()) return;
  if (file.shownOnTerminal) {
    // PCB lines sent to a terminal are shown, not obeyed.
    file.shown.clear();
    AppendPcbShown(file.output, file.terminalUtf8, file.shown);
    WriteOut(file, file.shown.data(), file.shown.size());
  } else {
    WriteOut(file, file.output.data(), file.output.size());
  }
  file.output.clear();
}

// The file a name stands for once its symbolic links are followed: the
// link's target is what gets replaced, not the link. `status` is that
// file's status and `statusError` 0, or the error of looking it up
// (ENOENT when there is no such file yet).
LineText FollowLinks(const TextFile& file, LineView name, struct stat& status, int& statusError) {
  LineText path(name);
  for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
    if (lstat(path.c_str(), &status) != 0) {
      statusError = errno;
      return path;
    }
    if (!S_ISLNK(status.st_mode)) {
      statusError = 0;
      return path;
    }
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

// Creates a file that did not exist, with a new name in `directory`, the
// way any new file is created: `mode` less the umask. Returns its
// descriptor with its name in `path`, or -1 and errno.
int CreateTemporaryFile(LineView directory, mode_t mode, LineText& path) {
  static constexpr char kNameBytes[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The names only need to differ between runs: O_EXCL makes the creation
  // safe, and a name taken meanwhile is simply tried again.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                   reinterpret_cast<uintptr_t>(&now);
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    path.assign(directory);
    path += "/.kromatix-";
    for (int i = 0; i < 6; ++i) path += kNameBytes[(state >> (16 + 6 * i)) % (sizeof kNameBytes - 1)];
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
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
    file.shownOnTerminal = isatty(1) == 1;
    file.terminalUtf8 = file.shownOnTerminal && TerminalShowsUtf8();
    return;
  }
  file.name.assign(name);
  struct stat status;
  int statusError = 0;
  file.targetPath = FollowLinks(file, name, status, statusError);
  const bool exists = statusError == 0;
  if (!exists && statusError != ENOENT) StopOnCreate(statusError, file, file.targetPath);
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
  // A replacement gets the permission bits of the file it replaces; a new
  // file is created with the bits any new file gets. No interrupt may fall
  // between creating the temporary file and registering it for removal.
  const sigset_t interrupts = HoldInterrupts();
  file.fd = CreateTemporaryFile(DirectoryOf(file.targetPath), exists ? 0600 : 0666, file.temporaryPath);
  const int systemError = errno;
  if (file.fd >= 0) RegisterTemporaryFile(file.temporaryPath);
  ReleaseInterrupts(interrupts);
  if (file.fd < 0) {
    file.temporaryPath.clear();
    StopOnFailure(systemError == ENOENT ? 3 : ErrorNumber(systemError, kCreateFailure), "create",
                  file.name, systemError);
  }
  if (exists && fchmod(file.fd, status.st_mode & 07777) != 0) StopOnCreate(errno, file, file.targetPath);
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

namespace {

// The bytes that end a line's text: CR, LF and Ctrl-Z.
constexpr auto kLineStops = [] {
  std::array<bool, 256> table{};
  table['\r'] = table['\n'] = table[static_cast<uint8_t>(kCtrlZ)] = true;
  return table;
}();

// Appends up to the line bound. The buffer grows in powers of two from one
// input block up to the bound itself, so a line of the longest length takes
// about its own size and never twice that.
void AppendToLine(LineText& line, const char* bytes, size_t count) {
  if (line.size() >= kLongestLine) return;
  count = std::min(count, kLongestLine - line.size());
  const size_t needed = line.size() + count;
  if (needed > line.capacity()) {
    line.reserve(std::min(kLongestLine, std::bit_ceil(std::max(needed, kInputBlockSize))));
  }
  line.append(bytes, count);
}

}  // namespace

void ReadLine(TextFile& file, LineText& line) {
  line.clear();
  InputBuffer& input = *file.input;
  while (FillInput(input)) {
    const char* start = input.data + input.position;
    const size_t available = input.end - input.position;
    size_t taken = 0;
    while (taken < available && !kLineStops[static_cast<uint8_t>(start[taken])]) ++taken;
    AppendToLine(line, start, taken);
    input.position += taken;
    if (taken == available) continue;
    const char stop = start[taken];
    if (stop == kCtrlZ) return;
    ++input.position;
    // A CR LF pair is one line end.
    if (stop == '\r' && FillInput(input) && input.data[input.position] == '\n') ++input.position;
    return;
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

void PassOverUnreadInput(TextFile& file) {
  InputBuffer& input = *file.input;
  if (&input != &StandardInput() || isatty(input.fd) == 1) return;
  while (FillInput(input)) input.position = input.end;
}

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
