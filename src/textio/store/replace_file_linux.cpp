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
#include <atomic>

#include "textio/store/replace_file_platform.h"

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

// The folder of the last PCB name, kept open for the next name in the
// same folder (a batch's files mostly share one).
// Each thread that converts files keeps its own.
struct GivenFolder {
  LineText path;
  int fd = -1;
  FileIdentity identity;
  ~GivenFolder() {
    if (fd >= 0) close(fd);
  }
};
thread_local GivenFolder lastFolder;

// The folder part of the name as given, as the kernel would walk it for
// the name's last component. Empty base name: there is none (a trailing
// slash). The working folder is the same folder for the whole run; a
// folder named by a path is the one kept only while the path still leads
// to it.
int OpenGivenFolder(LineView name, LineText& baseName) {
  const size_t slash = name.rfind('/');
  baseName.assign(slash == LineView::npos ? name : name.substr(slash + 1));
  const LineText folder(slash == LineView::npos ? LineView(".") : slash == 0 ? LineView("/") : name.substr(0, slash));
  if (lastFolder.fd >= 0 && lastFolder.path == folder) {
    struct stat status;
    if (folder == "." || (stat(folder.c_str(), &status) == 0 && SameIdentity(IdentityOf(status), lastFolder.identity)))
      return lastFolder.fd;
  }
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return fd;
  CloseIfOpen(lastFolder.fd);
  lastFolder.path = folder;
  lastFolder.fd = fd;
  lastFolder.identity = IdentityOf(status);
  return fd;
}

// Fills in what the open found.
void NoteOpened(ReplaceTarget& target, const struct stat& status) {
  static const uid_t user = geteuid();
  target.identity = IdentityOf(status);
  target.regular = S_ISREG(status.st_mode);
  target.links = status.st_nlink;
  target.ownedByUser = status.st_uid == user;
  target.setId = (status.st_mode & (S_ISUID | S_ISGID)) != 0;
  target.mode = status.st_mode & 07777;
  target.group = status.st_gid;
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

int ListAttributes(int fd, LineText& list) {
  const ssize_t size = flistxattr(fd, nullptr, 0);
  list.clear();
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  if (size == 0) return 0;
  list.assign(static_cast<size_t>(size), '\0');
  const ssize_t got = flistxattr(fd, list.data(), list.size());
  if (got < 0) return errno;
  list.resize(static_cast<size_t>(got));
  return 0;
}

// Gives `to` exactly the extended attributes of `from`, ACLs included
// (`changed` when any had to be set or removed). kNotExactly if `from`
// carries file capabilities, which a write in place drops and a copy would
// keep under new contents.
int CopyExtendedAttributes(int from, int to, bool& changed) {
  LineText names, ownNames, value;
  int systemError = ListAttributes(from, names);
  if (systemError == 0) systemError = ListAttributes(to, ownNames);
  if (systemError != 0) return systemError;
  for (size_t at = 0; at < names.size();) {
    const size_t end = names.find('\0', at);
    const LineText name = names.substr(at, end - at);
    at = end == LineText::npos ? names.size() : end + 1;
    if (name.empty()) continue;
    if (name == "security.capability") return kNotExactly;
    const ssize_t size = fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value.assign(static_cast<size_t>(size), '\0');
    const ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
    if (got < 0 || fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0) return errno;
    changed = true;
  }
  // What the new file took from its folder (a default ACL) and the old
  // one does not have.
  for (size_t at = 0; at < ownNames.size();) {
    const size_t end = ownNames.find('\0', at);
    const LineText name = ownNames.substr(at, end - at);
    at = end == LineText::npos ? ownNames.size() : end + 1;
    if (name.empty() || ListHas(names, name)) continue;
    if (fremovexattr(to, name.c_str()) != 0) return errno;
    changed = true;
  }
  return 0;
}

// A key for a name in a folder that no file's identity has: the folder's
// device, and a hash of its inode and the name with the top bit set.
FileIdentity NameKey(const FileIdentity& folder, LineView name) {
  uint64_t hash = 14695981039346656037u ^ folder.inode;
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211u;
  return {folder.known, folder.device, hash | 1ull << 63};
}

// A file system without unnamed files says so by refusing O_TMPFILE
// (EISDIR from a kernel that does not know the flag).
bool RefusesUnnamedFiles(int systemError) { return systemError == EOPNOTSUPP || systemError == EISDIR; }

int OpenUnnamedFile(int folder, mode_t mode) { return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }

// Links the file open as `fd` in as `name` in `folder`: by AT_EMPTY_PATH,
// the cheaper, where the system lets this user (a privileged one, or any
// on a recent kernel), else through /proc/self/fd, which any user may.
// The first refusal is remembered.
int LinkOpenFile(int fd, int folder, const char* name) {
  static std::atomic<bool> emptyPathRefused{false};
  if (!emptyPathRefused.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return errno;
    // ENOENT: the capability missing, or the folder gone, which the
    // second way tells as well.
    emptyPathRefused.store(true, std::memory_order_relaxed);
  }
  char path[32];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A name that holds nothing: its file is made without a name, which
// meets whatever a create there would meet (no write permission, no
// inode left); where the file system has no unnamed files, the folder is
// checked to take one, and the file is made at the store.
int OpenNewName(ReplaceTarget& target) {
  target.way = ReplaceWay::kNew;
  target.regular = true;

  // As a redirect creates it: what the umask or the folder's default ACL
  // leaves of 0666.
  target.mode = 0666;
  target.fd = OpenUnnamedFile(target.folder.fd, target.mode);
  if (target.fd >= 0) {
    struct stat status;
    if (fstat(target.fd, &status) == 0) {
      target.identity = IdentityOf(status);
      target.nameKey =
          target.folder.fd == lastFolder.fd ? NameKey(lastFolder.identity, target.baseName) : target.identity;
      return 0;
    }
    const int systemError = errno;
    CloseIfOpen(target.fd);
    return systemError;
  }
  int systemError = errno;
  if (RefusesUnnamedFiles(systemError)) {
    target.standIn.unnamedRefused = true;
    // No file yet: the name's key stands for it until the store.
    if (target.folder.fd == lastFolder.fd)
      target.identity = target.nameKey = NameKey(lastFolder.identity, target.baseName);
    if (faccessat(target.folder.fd, ".", W_OK, AT_EACCESS) == 0) return 0;
    systemError = errno;
  }
  return systemError;
}

}  // namespace

int OpenTarget(ReplaceTarget& target, LineView name, int& shared) {
  shared = -1;
  target.folder.fd = OpenGivenFolder(name, target.baseName);
  if (target.folder.fd < 0) return errno;
  // What the name holds in its folder now, without following a link.
  if (!target.baseName.empty()) {
    struct stat entry;
    if (fstatat(target.folder.fd, target.baseName.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
      target.entryIdentity = IdentityOf(entry);
    } else {
      const int systemError = errno == ENOENT ? OpenNewName(target) : errno;
      if (systemError != 0) CloseFolder(target.folder);
      return systemError;
    }
  }
  // Something is there: a file, a device, a FIFO, or a link, perhaps to
  // nothing yet, whose target the kernel then creates as a shell's would.
  // Such a target cannot be told from a file another program made there
  // meanwhile, so it is never removed.
  target.way = ReplaceWay::kExisting;
  target.fd = open(LineText(name).c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  struct stat status;
  if (target.fd < 0 || fstat(target.fd, &status) != 0) {
    const int systemError = errno;
    CloseIfOpen(target.fd);
    CloseFolder(target.folder);
    return systemError;
  }
  NoteOpened(target, status);
  shared = SharedDescriptor(target.fd, target.identity, name);
  return 0;
}

// The folder of the name as given holds the file under that name (no link
// on the way): the kernel has shown it to be the one. Otherwise the folder
// is the one the kernel reports for the descriptor, checked to hold that
// very file under that name; false for a file reached only through its
// descriptor (deleted, a pipe, out of this root), a path too long to
// report, or a folder that changed meanwhile.
bool FindTargetFolder(ReplaceTarget& target) {
  if (target.folder.fd >= 0 && SameIdentity(target.entryIdentity, target.identity)) return true;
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
  target.folder.fd = folder;
  if (!NameStillHolds(target)) {
    CloseFolder(target.folder);
    return false;
  }
  return true;
}

int CreateStandIn(StandIn& standIn, uint32_t mode, bool unnamedOnly) {
  const int folder = standIn.folder.fd;
  int fd = -1;
  if (!standIn.unnamedRefused) {
    fd = OpenUnnamedFile(folder, mode);
    if (fd < 0 && !RefusesUnnamedFiles(errno)) return errno;
    standIn.unnamedRefused = fd < 0;
  }
  if (fd < 0 && unnamedOnly) return kNoUnnamedFile;
  if (fd < 0) {
    fd = openat(folder, standIn.name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return errno == EEXIST ? kNameTaken : errno;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int systemError = errno;
    if (standIn.unnamedRefused) unlinkat(folder, standIn.name, 0);
    close(fd);
    return systemError;
  }
  standIn.fd = fd;
  standIn.named = standIn.unnamedRefused;
  standIn.identity = IdentityOf(status);
  standIn.mode = status.st_mode & 07777;
  standIn.group = status.st_gid;
  return 0;
}

int CopyOldAttributes(const ReplaceTarget& target) {
  const StandIn& standIn = target.standIn;
  if (standIn.group != target.group &&
      fchown(standIn.fd, static_cast<uid_t>(-1), static_cast<gid_t>(target.group)) != 0)
    return errno;
  bool changed = false;
  const int systemError = CopyExtendedAttributes(target.fd, standIn.fd, changed);
  if (systemError != 0) return systemError;
  // An ACL set or removed changes the mode's group bits, as a group does
  // the set-group-ID bit: the mode is set last.
  if ((changed || standIn.mode != target.mode) && fchmod(standIn.fd, target.mode) != 0) return errno;
  return 0;
}

int LinkStandIn(const StandIn& standIn) {
  const int systemError = LinkOpenFile(standIn.fd, standIn.folder.fd, standIn.name);
  return systemError == EEXIST ? kNameTaken : systemError;
}

bool NameStillHolds(ReplaceTarget& target) {
  struct stat status;
  if (fstatat(target.folder.fd, target.baseName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameIdentity(target.identity, IdentityOf(status)))
    return false;
  // The same file: what it is like now.
  NoteOpened(target, status);
  return true;
}

int RenameStandIn(ReplaceTarget& target) {
  const StandIn& standIn = target.standIn;
  if (renameat(standIn.folder.fd, standIn.name, target.folder.fd, target.baseName.c_str()) != 0) return errno;
  target.identity = standIn.identity;
  return 0;
}

int PlaceNewFile(const ReplaceTarget& target) {
  const StandIn& standIn = target.standIn;
  if (!standIn.named) return LinkOpenFile(target.fd, target.folder.fd, target.baseName.c_str());
  const int folder = target.folder.fd;
  const char* name = target.baseName.c_str();
  if (renameat2(folder, standIn.name, folder, name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename without replacing: a second link,
  // which never replaces, and the stand-in's name removed.
  if (linkat(folder, standIn.name, folder, name, 0) != 0) return errno;
  unlinkat(folder, standIn.name, 0);
  return 0;
}

bool FallsBackInPlace(int systemError) {
  switch (systemError) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EXDEV:
    case EBUSY:
    case EINVAL:
    case EOPNOTSUPP: return true;
    default: return false;
  }
}

bool ReopenTarget(ReplaceTarget& target) {
  target.fd = openat(target.folder.fd, target.baseName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return target.fd >= 0;
}

bool EmptyFile(int fd) { return ftruncate(fd, 0) == 0; }

void CloseFolder(FolderHandle& folder) {
  if (folder.fd == lastFolder.fd) {
    folder.fd = -1;
    return;
  }
  CloseIfOpen(folder.fd);
}

}  // namespace kromatix
