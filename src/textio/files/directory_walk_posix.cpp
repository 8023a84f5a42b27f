/*
 * Lists one folder for the walk as records of kind, name and NUL, in the order the system returns
 * them. The kind comes from the directory entry where the file system supplies it, and from a stat
 * of the name otherwise. Links get a second look, through KindOfLink, if they have an art name.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/files/directory_walk.h"
#include "textio/files/directory_walk_platform.h"

namespace kromatix {

namespace {

EntryKind KindOf(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return EntryKind::kDirectory;
  return S_ISREG(status.st_mode) ? EntryKind::kFile : EntryKind::kOther;
}

// A link counts as a file when it leads to one; a link to a folder is not
// followed.
EntryKind KindOfLink(int folderFd, const char* name) {
  struct stat status;
  // Flag 0 follows the link, so a broken one fails here and counts as other.
  if (fstatat(folderFd, name, &status, 0) != 0 || !S_ISREG(status.st_mode)) return EntryKind::kOther;
  return EntryKind::kFile;
}

}  // namespace

int ListFolder(const LineText& folder, bool followLink, std::string& entries) {
  // A folder swapped for a link while the walk runs is not entered.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno;
  DIR* listing = fdopendir(fd);
  if (listing == nullptr) {
    // Saved first, since close may change errno.
    const int systemError = errno;
    close(fd);
    return systemError;
  }
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    EntryKind kind = EntryKind::kOther;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status;
      if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        // DT_REG here only means "not a link": the kind is already set from the status.
        type = S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
        kind = KindOf(status);
      }
    } else if (type == DT_DIR) {
      kind = EntryKind::kDirectory;
    } else if (type == DT_REG) {
      kind = EntryKind::kFile;
    }
    if (type == DT_LNK) kind = IsArtName(name) ? KindOfLink(fd, name) : EntryKind::kOther;
    entries += static_cast<char>(kind);
    entries += name;
    entries += '\0';
    // readdir returns null both at the end and on failure, and only errno tells them apart; the
    // stat calls above may have left a value in it.
    errno = 0;
  }
  const int systemError = errno;
  // Closes fd too, which the listing took over.
  closedir(listing);
  return systemError;
}

}  // namespace kromatix
