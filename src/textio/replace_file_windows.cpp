#include "textio/replace_file.h"

#include <errno.h>
#include <string.h>

#include <string>

#include "textio/failure_stop.h"
#include "textio/input_buffer.h"
#include "textio/path_name.h"
#include "textio/windows_system.h"

// On Windows the target is opened by CreateFileW under the name as given
// (`baseName` holds that whole name), and a finished PCB file takes the
// place of an existing one through ReplaceFileW, which keeps the old
// file's attributes, security and streams; the stand-in is created beside
// it, in the same directory.

namespace kromatix {

namespace {

inline constexpr int kMostNameAttempts = 100;
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

void CloseIfOpen(int& fd) {
  DWORD ignored = 0;
  if (fd >= 0) CloseDescriptor(fd, ignored);
  fd = -1;
}

LineText DirectoryPart(LineView name) {
  const size_t separator = LastPathSeparator(name);
  return separator == LineView::npos ? LineText() : LineText(name.substr(0, separator + 1));
}

LineText TemporaryPath(const ReplaceTarget& target) { return DirectoryPart(target.baseName) + target.temporaryName; }

// Standard output or standard error, when it writes to the same file.
int SharedDescriptor(const FileIdentity& identity) {
  for (int other = 1; other <= 2; ++other) {
    if (SameIdentity(identity, IdentityOf(other))) return other;
  }
  return -1;
}

// A new file named ".kromatix-" and six letters beside the target,
// registered for removal. Returns its descriptor, or -1.
int CreateTemporaryFile(ReplaceTarget& target) {
  static constexpr char kNameBytes[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  ULONGLONG state = GetTickCount64() ^ static_cast<ULONGLONG>(GetCurrentProcessId()) << 20 ^
                    reinterpret_cast<uintptr_t>(&target);
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  state ^= static_cast<ULONGLONG>(now.QuadPart) << 7;
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    memcpy(target.temporaryName, ".kromatix-", 10);
    // One case only: Windows names do not tell the cases apart.
    for (int i = 0; i < 6; ++i) {
      target.temporaryName[10 + i] = kNameBytes[(state >> (16 + 6 * i)) % (sizeof kNameBytes - 1)];
    }
    target.temporaryName[16] = '\0';
    const LineText path = TemporaryPath(target);
    const InterruptMask interrupts = HoldInterrupts();
    const HANDLE handle = CreateFileW(WideName(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    int fd = -1;
    if (handle != INVALID_HANDLE_VALUE) {
      const FileIdentity made = IdentityOfHandle(handle);
      RegisterUnfinishedFile(-1, path, made.device, made.inode);
      fd = DescriptorOf(handle, true);
      if (fd < 0) {
        RemoveUnfinishedFile();
        CloseHandle(handle);
      }
    }
    ReleaseInterrupts(interrupts);
    if (handle != INVALID_HANDLE_VALUE || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) return fd;
  }
  return -1;
}

void DropTemporaryFile(ReplaceTarget& target) {
  RemoveUnfinishedFile();
  CloseIfOpen(target.temporaryFd);
  target.temporaryName[0] = '\0';
}

[[noreturn]] void StopOnStore(int number, const char* operation, LineView shownName, DWORD error) {
  const int code = static_cast<int>(error);
  StopOnFailure(ErrorNumber(code, number), operation, shownName, code);
}

void CloseStored(int& fd, LineView shownName) {
  DWORD error = 0;
  const bool closed = CloseDescriptor(fd, error);
  fd = -1;
  if (!closed) StopOnStore(error == ERROR_DISK_FULL ? kWriteFailure : kCloseFailure, "close", shownName, error);
}

void WriteInPlace(ReplaceTarget& target, LineView bytes, LineView shownName) {
  const HANDLE handle = HandleOf(target.fd);
  if (target.regular) {
    LARGE_INTEGER start{};
    if (SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(handle) == 0) {
      StopOnStore(kWriteFailure, "write", shownName, GetLastError());
    }
  }
  if (!WriteAll(target.fd, bytes)) StopOnStore(kWriteFailure, "write", shownName, static_cast<DWORD>(errno));
  CloseStored(target.fd, shownName);
}

// True while the target's name still stands for the file opened at the start.
bool NameStillHolds(const ReplaceTarget& target) { return SameIdentity(target.identity, IdentityOfName(target.baseName)); }

}  // namespace

FileIdentity IdentityOf(int fd) { return IdentityOfHandle(HandleOf(fd)); }

FileIdentity IdentityOfName(const LineText& name) {
  const HANDLE handle = CreateFileW(WideName(name).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

bool SameIdentity(const FileIdentity& one, const FileIdentity& other) {
  return one.known && other.known && one.device == other.device && one.inode == other.inode;
}

int OpenReplaceTarget(ReplaceTarget& target, LineView name) {
  target = ReplaceTarget{};
  target.baseName.assign(name);
  const std::wstring wide = WideName(name);
  // A name that is not there yet is created here, so that a failure can
  // remove it again.
  {
    const InterruptMask interrupts = HoldInterrupts();
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      target.identity = IdentityOfHandle(handle);
      target.fd = DescriptorOf(handle, true);
      if (target.fd < 0) {
        CloseHandle(handle);
        DeleteFileW(wide.c_str());
        ReleaseInterrupts(interrupts);
        return ERROR_TOO_MANY_OPEN_FILES;
      }
      target.ownsFd = true;
      // A device name (NUL, CON, COM1) opens whatever the disposition,
      // and is written as it is.
      target.regular = GetFileType(handle) == FILE_TYPE_DISK;
      target.way = target.regular ? ReplaceWay::kCreatedInPlace : ReplaceWay::kInPlace;
      if (target.regular) RegisterUnfinishedFile(-1, name, target.identity.device, target.identity.inode);
      ReleaseInterrupts(interrupts);
      return 0;
    }
    ReleaseInterrupts(interrupts);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return static_cast<int>(error);
  }

  // Something is there: a file, or a device (NUL, a port). A directory or
  // a read-only file refuses to be opened for writing (access denied).
  const HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  target.regular = GetFileType(handle) == FILE_TYPE_DISK;
  target.identity = IdentityOfHandle(handle);
  target.fd = DescriptorOf(handle, true);
  if (target.fd < 0) {
    CloseHandle(handle);
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  target.ownsFd = true;
  const int shared = SharedDescriptor(target.identity);
  if (shared >= 0) {
    CloseIfOpen(target.fd);
    target.fd = shared;
    target.ownsFd = false;
    target.way = ReplaceWay::kShared;
    return 0;
  }
  target.way = ReplaceWay::kInPlace;
  // A file with more than one name is rewritten in place, so that every
  // name keeps showing it.
  BY_HANDLE_FILE_INFORMATION information{};
  if (target.regular && GetFileInformationByHandle(handle, &information) != 0 && information.nNumberOfLinks == 1) {
    target.temporaryFd = CreateTemporaryFile(target);
    if (target.temporaryFd >= 0) target.way = ReplaceWay::kRename;
  }
  return 0;
}

void CommitReplacement(ReplaceTarget& target, LineView bytes, LineView shownName) {
  switch (target.way) {
    case ReplaceWay::kNone:
    case ReplaceWay::kShared:
      break;
    case ReplaceWay::kRename:
      if (NameStillHolds(target)) {
        if (!WriteAll(target.temporaryFd, bytes)) StopOnStore(kWriteFailure, "write", shownName, static_cast<DWORD>(errno));
        CloseStored(target.temporaryFd, shownName);
        // The old file is let go first: ReplaceFileW renames it away.
        CloseIfOpen(target.fd);
        if (ReplaceFileW(WideName(target.baseName).c_str(), WideName(TemporaryPath(target)).c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) != 0) {
          ForgetUnfinishedFile();
          target.identity = IdentityOfName(target.baseName);
          break;
        }
        const DWORD error = GetLastError();
        DropTemporaryFile(target);
        // ERROR_UNABLE_TO_REMOVE_REPLACED and the others before any change:
        // the old file is still there under its name, and is rewritten.
        const HANDLE handle = CreateFileW(WideName(target.baseName).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) StopOnStore(kWriteFailure, "write", shownName, error);
        target.fd = DescriptorOf(handle, true);
        if (target.fd < 0) {
          CloseHandle(handle);
          StopOnStore(kWriteFailure, "write", shownName, error);
        }
        WriteInPlace(target, bytes, shownName);
        break;
      }
      // The name now holds another file: the file opened at the start is
      // rewritten, as a shell would.
      DropTemporaryFile(target);
      WriteInPlace(target, bytes, shownName);
      break;
    case ReplaceWay::kInPlace:
      WriteInPlace(target, bytes, shownName);
      break;
    case ReplaceWay::kCreatedInPlace:
      WriteInPlace(target, bytes, shownName);
      ForgetUnfinishedFile();
      break;
  }
  target.way = ReplaceWay::kNone;
}

void AbandonReplacement(ReplaceTarget& target) {
  RemoveUnfinishedFile();
  CloseIfOpen(target.temporaryFd);
  target.temporaryName[0] = '\0';
  if (target.ownsFd) CloseIfOpen(target.fd);
  target.fd = -1;
  target.way = ReplaceWay::kNone;
}

}  // namespace kromatix
