#pragma once

#include <cstdint>

#include "common/line_text.h"

namespace kromatix {

// Which file a name stands for: device and inode, when known.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;  // dev_t, or a volume serial number
  uint64_t inode = 0;   // ino_t, or a file index
};

// How a finished PCB file takes the place of the name.
enum class ReplaceWay {
  kNone,           // nothing open
  kRename,         // a temporary file beside the target is renamed over it
  kInPlace,        // the target itself is rewritten, as a shell redirect does
  kCreatedInPlace, // a file this run created: written, or removed on failure
  kShared,         // one of the process's own descriptors: written through it
};

// The target of a PCB name, opened the way `> name` opens it in a shell: by
// the kernel, following links under its own rules, never emptied before the
// new contents are complete.
struct ReplaceTarget {
  ReplaceWay way = ReplaceWay::kNone;
  int fd = -1;          // the target as the kernel opened it, or the shared descriptor
  bool ownsFd = false;
  FileIdentity identity;  // the target's
  bool regular = false;   // a regular file, whose old contents are kept until the commit

  // The directory that holds the target (kRename, kCreatedInPlace) and the
  // target's name in it.
  int directoryFd = -1;
  LineText baseName;
  // kRename: the stand-in, in the same directory.
  int temporaryFd = -1;
  char temporaryName[24] = {};
  FileIdentity temporaryIdentity;  // what the name holds once it is renamed
};

// Opens `name` for writing and chooses the way to replace it. Returns 0, or
// the system error that a shell redirect to the name would meet; then
// nothing was created or changed.
//
// A regular file owned by the user, with one link and no set-user-ID or
// set-group-ID bit, whose directory (found from the open descriptor) holds
// it under that name and takes a temporary file with the same group, mode,
// ACLs and extended attributes, is replaced by rename. Any other existing
// target (another owner's file, a hard-linked file, a FIFO, a device, a file
// that can be reached only through its descriptor) is rewritten in place,
// and a target that is one of the process's own open descriptors is
// written through that descriptor.
int OpenReplaceTarget(ReplaceTarget& target, LineView name);

// Puts `bytes` in place of the target's contents and closes it; the
// target's identity is then the file that the name holds (a shared
// descriptor has had its bytes already and is left open). A failure stops
// the program (message under `shownName`): until the rename, or until the
// in-place write itself, the old file is untouched.
void CommitReplacement(ReplaceTarget& target, LineView bytes, LineView shownName);

// Gives up a replacement that will not be committed: the old file stays as
// it was, a file this run made is removed, and every descriptor is closed.
void AbandonReplacement(ReplaceTarget& target);

// The file behind an open descriptor.
FileIdentity IdentityOf(int fd);
// The file a name stands for once the kernel has followed its links; not
// known when there is none.
FileIdentity IdentityOfName(const LineText& name);
// Whether two identities are known and name the same file.
bool SameIdentity(const FileIdentity& one, const FileIdentity& other);

}  // namespace kromatix
