#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>

#include "textio/interrupts.h"
#include "textio/replace_file_platform.h"
#include "textio/unfinished_file.h"

// The PCB file's replacement on Linux: the folder of an open file is found
// through /proc/self/fd, folders are held open as O_PATH descriptors, and
// the old file's ACLs and attributes are its extended attributes.

namespace kromatix {

namespace {

FileIdentity IdentityOf(const struct stat& status) { return {true, status.st_dev, status.st_ino}; }

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The folder part of the name as given, as the kernel would walk it for
// the name's last component. Empty base name: there is none (a trailing
// slash).
int OpenGivenFolder(LineView name, LineText& baseName) {
  const size_t slash = name.rfind('/');
  baseName.assign(slash == LineView::npos ? name : name.substr(slash + 1));
  if (slash == LineView::npos) return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const LineText folder(slash == 0 ? LineView("/") : name.substr(0, slash));
  return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Fills in what the open found.
void NoteOpened(ReplaceTarget& target, const struct stat& status) {
  static const uid_t user = geteuid();
  target.identity = IdentityOf(status);
  target.regular = S_ISREG(status.st_mode);
  target.links = status.st_nlink;
  target.ownedByUser = status.st_uid == user;
  target.setId = (status.st_mode & (S_ISUID | S_ISGID)) != 0;
}

// Only names in /dev and /proc (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
// can stand for a descriptor other than 0, 1 and 2, so only for those are
// all of the process's descriptors looked through.
bool MayNameAnyDescriptor(LineView name) {
  return name.starts_with("/dev/fd/") || name == "/dev/stdin" || name == "/dev/stdout" || name == "/dev/stderr" ||
         name.starts_with("/proc/");
}

bool WritesTo(int fd, const FileIdentity& identity) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  struct stat status;
  return fstat(fd, &status) == 0 && SameIdentity(identity, IdentityOf(status));
}

// An open descriptor of this process, other than `fd`, that writes to the
// same file: standard output, or one a shell opened (`3>>log`), reached
// through /dev/stdout, /dev/fd/N or /proc/self/fd/N. -1 if there is none.
int SharedDescriptor(int fd, const FileIdentity& identity, LineView name) {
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
    if (other != fd && other != dirfd(listing) && WritesTo(other, identity) && (found < 0 || other < found))
      found = other;
  }
  closedir(listing);
  return found;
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
bool CopyExtendedAttributes(int from, int to) {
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
  // What the new file took from its folder (a default ACL) and the old
  // one does not have.
  for (size_t at = 0; at < ownNames.size();) {
    const size_t end = ownNames.find('\0', at);
    const LineText name = ownNames.substr(at, end - at);
    at = end == LineText::npos ? ownNames.size() : end + 1;
    if (!name.empty() && !ListHas(names, name) && fremovexattr(to, name.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace

int OpenTarget(ReplaceTarget& target, LineView name, bool& created, int& shared) {
  created = false;
  shared = -1;
  const LineText path(name);
  struct stat status;
  // A name that is not there yet is created here, so that a failure can
  // remove it again through its folder.
  target.folder = OpenGivenFolder(name, target.baseName);
  if (target.folder < 0) return errno;
  // What the name holds in its folder now, without following a link.
  struct stat entry;
  const bool entryThere =
      !target.baseName.empty() && fstatat(target.folder, target.baseName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (entryThere) target.entryIdentity = IdentityOf(entry);
  if (!target.baseName.empty() && !entryThere) {
    const InterruptMask interrupts = HoldInterrupts();
    target.fd =
        openat(target.folder, target.baseName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    const int systemError = errno;
    if (target.fd >= 0 && fstat(target.fd, &status) == 0) {
      created = true;
      NoteOpened(target, status);
      RegisterUnfinishedFile(target.folder, target.baseName, target.identity);
      ReleaseInterrupts(interrupts);
      return 0;
    }
    ReleaseInterrupts(interrupts);
    CloseIfOpen(target.fd);
    if (systemError != EEXIST) {
      CloseFolder(target.folder);
      return systemError;
    }
  }

  // Something is there: a file, a device, a FIFO, or a link, perhaps to
  // nothing yet, whose target the kernel then creates as a shell's would.
  if (!entryThere || S_ISLNK(entry.st_mode)) {
    int probe = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (probe < 0 && errno != ENOENT) {
      const int systemError = errno;
      CloseFolder(target.folder);
      return systemError;
    }
    created = probe < 0;
    CloseIfOpen(probe);
  }
  // Only a file that the kernel creates here has to be registered before
  // an interrupt may come.
  InterruptMask interrupts{};
  if (created) interrupts = HoldInterrupts();
  target.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  const int systemError = errno;
  if (target.fd < 0 || fstat(target.fd, &status) != 0) {
    if (created) ReleaseInterrupts(interrupts);
    created = false;
    CloseIfOpen(target.fd);
    CloseFolder(target.folder);
    return systemError;
  }
  NoteOpened(target, status);
  if (created) {
    // Made through a link: its own folder is found from the open file.
    CloseFolder(target.folder);
    target.entryIdentity = FileIdentity{};
    if (FolderHoldsTarget(target)) RegisterUnfinishedFile(target.folder, target.baseName, target.identity);
    ReleaseInterrupts(interrupts);
    return 0;
  }
  shared = SharedDescriptor(target.fd, target.identity, name);
  return 0;
}

// The folder of the name as given holds the file under that name (no link
// on the way): the kernel has shown it to be the one. Otherwise the folder
// is the one the kernel reports for the descriptor, checked to hold that
// very file under that name; false for a file reached only through its
// descriptor (deleted, a pipe, out of this root), a path too long to
// report, or a folder that changed meanwhile.
bool FolderHoldsTarget(ReplaceTarget& target) {
  if (target.folder >= 0 && SameIdentity(target.entryIdentity, target.identity)) return true;
  CloseFolder(target.folder);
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
  const int folder = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  target.folder = folder;
  if (!NameStillHolds(target)) {
    CloseFolder(target.folder);
    return false;
  }
  return true;
}

int CreateStandIn(ReplaceTarget& target, bool& taken) {
  const int fd = openat(target.folder, target.standInName, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  taken = fd < 0 && errno == EEXIST;
  struct stat status;
  target.standInIdentity = fd >= 0 && fstat(fd, &status) == 0 ? IdentityOf(status) : FileIdentity{};
  return fd;
}

bool CopyOldAttributes(const ReplaceTarget& target) {
  struct stat old;
  struct stat made;
  return fstat(target.fd, &old) == 0 && fstat(target.standInFd, &made) == 0 &&
         (made.st_gid == old.st_gid || fchown(target.standInFd, static_cast<uid_t>(-1), old.st_gid) == 0) &&
         CopyExtendedAttributes(target.fd, target.standInFd) && fchmod(target.standInFd, old.st_mode & 07777) == 0;
}

bool NameStillHolds(const ReplaceTarget& target) {
  struct stat status;
  return fstatat(target.folder, target.baseName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         SameIdentity(target.identity, IdentityOf(status));
}

bool RenameStandIn(ReplaceTarget& target, int& systemError) {
  if (renameat(target.folder, target.standInName, target.folder, target.baseName.c_str()) != 0) {
    systemError = errno;
    return false;
  }
  target.identity = target.standInIdentity;
  return true;
}

bool ReopenTarget(ReplaceTarget& target) {
  target.fd = openat(target.folder, target.baseName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return target.fd >= 0;
}

bool EmptyFile(int fd) { return ftruncate(fd, 0) == 0; }

void CloseFolder(FolderHandle& folder) { CloseIfOpen(folder); }

}  // namespace kromatix
