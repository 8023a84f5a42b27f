#include "textio/replace_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "textio/failure_stop.h"
#include "textio/input_buffer.h"

namespace kromatix {

namespace {

inline constexpr int kMostNameAttempts = 100;

FileIdentity IdentityOf(const struct stat& status) { return {true, status.st_dev, status.st_ino}; }

bool SameFile(const FileIdentity& identity, const struct stat& status) {
  return identity.known && identity.device == status.st_dev && identity.inode == status.st_ino;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The directory part of the name as given, as the kernel would walk it for
// the name's last component. Empty base name: there is none (a trailing
// slash).
int OpenGivenDirectory(LineView name, LineText& baseName) {
  const size_t slash = name.rfind('/');
  baseName.assign(slash == LineView::npos ? name : name.substr(slash + 1));
  if (slash == LineView::npos) return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const LineText directory(slash == 0 ? LineView("/") : name.substr(0, slash));
  return open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The directory that holds the open file `fd` under a name, as the kernel
// reports it for the descriptor, checked to hold that very file under
// that name. False for a file reached only through its descriptor (deleted,
// a pipe, out of this root), a path too long to report, or a directory that
// changed meanwhile.
bool FindDirectory(ReplaceTarget& target, int givenDirectoryFd, const FileIdentity& givenEntry) {
  // The directory of the name as given holds the file under that name
  // (no link on the way): the kernel has shown it to be the one.
  if (givenDirectoryFd >= 0 && SameIdentity(givenEntry, target.identity)) {
    target.directoryFd = givenDirectoryFd;
    return true;
  }
  if (givenDirectoryFd >= 0) close(givenDirectoryFd);
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", target.fd);
  LineText path(PATH_MAX, '\0');
  const ssize_t length = readlink(link, path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size() || path[0] != '/') return false;
  path.resize(static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  target.baseName.assign(path, slash + 1);
  if (target.baseName.empty()) return false;
  path.resize(slash == 0 ? 1 : slash);
  const int directoryFd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0) return false;
  struct stat status;
  if (fstatat(directoryFd, target.baseName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(target.identity, status)) {
    close(directoryFd);
    return false;
  }
  target.directoryFd = directoryFd;
  return true;
}

// Only names in /dev and /proc (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
// can stand for a descriptor other than 0, 1 and 2, so only for those are
// all of the process's descriptors looked through.
bool MayNameAnyDescriptor(LineView name) { return name.starts_with("/dev/fd/") || name == "/dev/stdin" || name == "/dev/stdout" || name == "/dev/stderr" || name.starts_with("/proc/"); }

// An open descriptor of this process, other than `fd`, that writes to the
// same file: standard output, or one a shell opened (`3>>log`), reached
// through /dev/stdout, /dev/fd/N or /proc/self/fd/N. -1 if there is none.
int SharedDescriptor(int fd, const FileIdentity& identity, LineView name) {
  const auto writesThere = [&](int other) {
    if (other == fd) return false;
    const int flags = fcntl(other, F_GETFL);
    if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
    struct stat status;
    return fstat(other, &status) == 0 && SameFile(identity, status);
  };
  DIR* listing = MayNameAnyDescriptor(name) ? opendir("/proc/self/fd") : nullptr;
  if (listing == nullptr) {
    // The standard streams do not change while the program runs: what
    // they write to is looked up once.
    static const auto standardStreams = [] {
      std::array<FileIdentity, 3> written{};
      for (int stream = 0; stream <= 2; ++stream) {
        const int flags = fcntl(stream, F_GETFL);
        struct stat status;
        if (flags >= 0 && (flags & O_PATH) == 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(stream, &status) == 0) {
          written[stream] = IdentityOf(status);
        }
      }
      return written;
    }();
    for (int other = 0; other <= 2; ++other) {
      if (other != fd && SameIdentity(standardStreams[other], identity)) return other;
    }
    return -1;
  }
  int found = -1;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int other = atoi(entry->d_name);
    if (other != dirfd(listing) && writesThere(other) && (found < 0 || other < found)) found = other;
  }
  closedir(listing);
  return found;
}

// A new file named ".kromatix-" and six letters in `directoryFd`, mode
// 0600, registered for removal. Returns its descriptor, or -1.
int CreateTemporaryFile(int directoryFd, char (&name)[24], FileIdentity& identity) {
  static constexpr char kNameBytes[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // The names only need to differ between runs: O_EXCL makes the creation
  // safe, and a name taken meanwhile is simply tried again.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  static const uint64_t process = static_cast<uint64_t>(getpid()) << 20;
  uint64_t state = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                   reinterpret_cast<uintptr_t>(&now) ^ process;
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    memcpy(name, ".kromatix-", 10);
    for (int i = 0; i < 6; ++i) name[10 + i] = kNameBytes[(state >> (16 + 6 * i)) % (sizeof kNameBytes - 1)];
    name[16] = '\0';
    const sigset_t interrupts = HoldInterrupts();
    const int fd = openat(directoryFd, name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    const int systemError = errno;
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0) {
      identity = IdentityOf(status);
      RegisterUnfinishedFile(directoryFd, name, status.st_dev, status.st_ino);
    }
    ReleaseInterrupts(interrupts);
    if (fd >= 0 || systemError != EEXIST) return fd;
  }
  return -1;
}

// Names in a list from flistxattr, each ended by a NUL.
bool ListHas(LineView list, LineView name) {
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\0', at);
    if (list.substr(at, end - at) == name) return true;
    at = end == LineView::npos ? list.size() : end + 1;
  }
  return false;
}

bool ListAttributes(int fd, LineText& list) {
  const ssize_t size = flistxattr(fd, nullptr, 0);
  if (size < 0) {
    list.clear();
    return errno == ENOTSUP;
  }
  list.assign(static_cast<size_t>(size), '\0');
  if (size == 0) return true;
  const ssize_t got = flistxattr(fd, list.data(), list.size());
  if (got < 0) return false;
  list.resize(static_cast<size_t>(got));
  return true;
}

// Gives `to` exactly the extended attributes of `from`, ACLs included.
// False if that cannot be done, or if `from` carries file capabilities,
// which a write in place drops and a copy would keep under new contents.
bool CopyAttributes(int from, int to) {
  LineText names, ownNames, value;
  if (!ListAttributes(from, names) || !ListAttributes(to, ownNames)) return false;
  for (size_t at = 0; at < names.size();) {
    const size_t end = names.find('\0', at);
    const LineText name = names.substr(at, end - at);
    at = end == LineText::npos ? names.size() : end + 1;
    if (name.empty()) continue;
    if (name == "security.capability") return false;
    const ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
    if (got < 0 || fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0) return false;
  }
  // What the new file took from its directory (a default ACL) and the old
  // one does not have.
  for (size_t at = 0; at < ownNames.size();) {
    const size_t end = ownNames.find('\0', at);
    const LineText name = ownNames.substr(at, end - at);
    at = end == LineText::npos ? ownNames.size() : end + 1;
    if (!name.empty() && !ListHas(names, name) && fremovexattr(to, name.c_str()) != 0) return false;
  }
  return true;
}

void DropTemporaryFile(ReplaceTarget& target) {
  RemoveUnfinishedFile();
  CloseIfOpen(target.temporaryFd);
  target.temporaryName[0] = '\0';
}

// Sets up a rename when it keeps everything a write in place would keep:
// the owner (the user's own file), the group, the mode, the one name, the
// ACLs and extended attributes.
bool PrepareRename(ReplaceTarget& target, const struct stat& status, int givenDirectoryFd,
                   const FileIdentity& givenEntry) {
  static const uid_t user = geteuid();
  if (status.st_uid != user || status.st_nlink != 1 || (status.st_mode & (S_ISUID | S_ISGID)) != 0) {
    if (givenDirectoryFd >= 0) close(givenDirectoryFd);
    return false;
  }
  if (!FindDirectory(target, givenDirectoryFd, givenEntry)) return false;
  target.temporaryFd = CreateTemporaryFile(target.directoryFd, target.temporaryName, target.temporaryIdentity);
  if (target.temporaryFd < 0) return false;
  struct stat made;
  const bool same = fstat(target.temporaryFd, &made) == 0 &&
                    (made.st_gid == status.st_gid || fchown(target.temporaryFd, static_cast<uid_t>(-1), status.st_gid) == 0) &&
                    CopyAttributes(target.fd, target.temporaryFd) &&
                    fchmod(target.temporaryFd, status.st_mode & 07777) == 0;
  if (!same) DropTemporaryFile(target);
  return same;
}

// True while the target's name in its directory still holds the file
// opened at the start.
bool NameStillHolds(const ReplaceTarget& target) {
  struct stat status;
  return fstatat(target.directoryFd, target.baseName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameFile(target.identity, status);
}

[[noreturn]] void StopOnStore(int number, const char* operation, LineView shownName) {
  const int systemError = errno;
  StopOnFailure(ErrorNumber(systemError, number), operation, shownName, systemError);
}

void CloseStored(int& fd, LineView shownName) {
  const int result = close(fd);
  fd = -1;
  // Some file systems report a failed store only when the file is closed.
  if (result != 0) StopOnStore(errno == ENOSPC || errno == EDQUOT ? kWriteFailure : kCloseFailure, "close", shownName);
}

void WriteInPlace(ReplaceTarget& target, LineView bytes, LineView shownName) {
  if (target.regular && ftruncate(target.fd, 0) != 0) StopOnStore(kWriteFailure, "write", shownName);
  if (!WriteAll(target.fd, bytes)) StopOnStore(kWriteFailure, "write", shownName);
  CloseStored(target.fd, shownName);
}

}  // namespace

FileIdentity IdentityOf(int fd) {
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return {};
  return IdentityOf(status);
}

int OpenReplaceTarget(ReplaceTarget& target, LineView name) {
  target = ReplaceTarget{};
  const LineText path(name);
  struct stat status;
  // A name that is not there yet is created here, so that a failure can
  // remove it again through its directory.
  int directoryFd = OpenGivenDirectory(name, target.baseName);
  if (directoryFd < 0) return errno;
  // What the name holds in its directory now, without following a link.
  struct stat entry;
  const bool entryThere =
      !target.baseName.empty() && fstatat(directoryFd, target.baseName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  const FileIdentity givenEntry = entryThere ? IdentityOf(entry) : FileIdentity{};
  if (!target.baseName.empty() && !entryThere) {
    const sigset_t interrupts = HoldInterrupts();
    target.fd = openat(directoryFd, target.baseName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    const int systemError = errno;
    if (target.fd >= 0 && fstat(target.fd, &status) == 0) {
      target.way = ReplaceWay::kCreatedInPlace;
      target.ownsFd = true;
      target.identity = IdentityOf(status);
      target.regular = true;
      target.directoryFd = directoryFd;
      RegisterUnfinishedFile(directoryFd, target.baseName, status.st_dev, status.st_ino);
      ReleaseInterrupts(interrupts);
      return 0;
    }
    ReleaseInterrupts(interrupts);
    CloseIfOpen(target.fd);
    if (systemError != EEXIST) {
      close(directoryFd);
      return systemError;
    }
  }

  // Something is there: a file, a device, a FIFO, or a link, perhaps to
  // nothing yet, whose target the kernel then creates as a shell's would.
  bool created = false;
  if (!entryThere || S_ISLNK(entry.st_mode)) {
    int probe = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (probe < 0 && errno != ENOENT) {
      const int systemError = errno;
      close(directoryFd);
      return systemError;
    }
    created = probe < 0;
    CloseIfOpen(probe);
  }
  // Only a file that the kernel creates here has to be registered before
  // an interrupt may come.
  sigset_t interrupts{};
  if (created) interrupts = HoldInterrupts();
  target.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  const int systemError = errno;
  if (target.fd < 0 || fstat(target.fd, &status) != 0) {
    if (created) ReleaseInterrupts(interrupts);
    CloseIfOpen(target.fd);
    close(directoryFd);
    return systemError;
  }
  target.ownsFd = true;
  target.identity = IdentityOf(status);
  target.regular = S_ISREG(status.st_mode);
  if (created) {
    close(directoryFd);
    target.way = ReplaceWay::kCreatedInPlace;
    if (FindDirectory(target, -1, FileIdentity{})) RegisterUnfinishedFile(target.directoryFd, target.baseName, status.st_dev, status.st_ino);
    ReleaseInterrupts(interrupts);
    return 0;
  }

  const int shared = SharedDescriptor(target.fd, target.identity, name);
  if (shared >= 0) {
    close(directoryFd);
    CloseIfOpen(target.fd);
    target.fd = shared;
    target.ownsFd = false;
    target.way = ReplaceWay::kShared;
    return 0;
  }
  if (!target.regular) close(directoryFd);
  target.way = target.regular && PrepareRename(target, status, directoryFd, givenEntry) ? ReplaceWay::kRename
                                                                                       : ReplaceWay::kInPlace;
  return 0;
}

void CommitReplacement(ReplaceTarget& target, LineView bytes, LineView shownName) {
  switch (target.way) {
    case ReplaceWay::kNone:
    case ReplaceWay::kShared:
      break;
    case ReplaceWay::kRename:
      if (NameStillHolds(target)) {
        if (!WriteAll(target.temporaryFd, bytes)) StopOnStore(kWriteFailure, "write", shownName);
        CloseStored(target.temporaryFd, shownName);
        if (renameat(target.directoryFd, target.temporaryName, target.directoryFd, target.baseName.c_str()) == 0) {
          ForgetUnfinishedFile();
          target.identity = target.temporaryIdentity;
          CloseIfOpen(target.fd);
          break;
        }
      }
      // The name now holds another file, or the directory refuses the
      // rename (a file mounted on itself): the file opened at the start is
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
  CloseIfOpen(target.directoryFd);
  target.way = ReplaceWay::kNone;
}

FileIdentity IdentityOfName(const LineText& name) {
  struct stat status;
  if (stat(name.c_str(), &status) != 0) return FileIdentity{};
  return IdentityOf(status);
}

bool SameIdentity(const FileIdentity& one, const FileIdentity& other) {
  return one.known && other.known && one.device == other.device && one.inode == other.inode;
}

void AbandonReplacement(ReplaceTarget& target) {
  RemoveUnfinishedFile();
  CloseIfOpen(target.temporaryFd);
  target.temporaryName[0] = '\0';
  if (target.ownsFd) CloseIfOpen(target.fd);
  target.fd = -1;
  CloseIfOpen(target.directoryFd);
  target.way = ReplaceWay::kNone;
}

}  // namespace kromatix
