#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "folder_handle.h"
#include "textio/file_identity.h"

namespace kromatix {

// How a finished PCB file takes the place of the name.
enum class ReplaceWay {
  kNone,            // nothing open
  kRename,          // a stand-in beside the target is renamed over it
  kInPlace,         // the target itself is rewritten, as a shell redirect does
  kCreatedInPlace,  // a file this run created: written, or removed on failure
  kShared,          // one of the process's own descriptors: written through it
};

// The target of a PCB name, opened the way `> name` opens it in a shell: by
// the system, following links under its own rules, never emptied before the
// new contents are complete.
struct ReplaceTarget {
  ReplaceWay way = ReplaceWay::kNone;
  int fd = -1;  // the target as the system opened it, or the shared descriptor
  bool ownsFd = false;
  FileIdentity identity;  // the target's

  // What the open found the target to be, which decides the way.
  bool regular = false;  // a regular file, whose old contents are kept until the commit
  uint64_t links = 0;    // its names
  bool ownedByUser = false;
  bool setId = false;  // a set-user-ID or set-group-ID bit

  // The folder that holds the target and the target's name in it, and
  // what that name held there before the open (not following a link).
  FolderHandle folder = kNoFolder;
  LineText baseName;
  FileIdentity entryIdentity;

  // kRename: the stand-in, in the same folder.
  int standInFd = -1;
  char standInName[24] = {};
  FileIdentity standInIdentity;  // what the name holds once it is renamed
};

// Opens `name` for writing and chooses the way to replace it. Returns 0, or
// the system error that a shell redirect to the name would meet; then
// nothing was created or changed.
//
// A regular file owned by the user, with one link and no set-user-ID or
// set-group-ID bit, whose folder (found from the open file) holds it under
// that name and takes a stand-in with the same group, mode, ACLs and
// extended attributes, is replaced by rename. Any other existing target
// (another owner's file, a hard-linked file, a FIFO, a device, a file that
// can be reached only through its descriptor) is rewritten in place, and a
// target that is one of the process's own open descriptors is written
// through that descriptor.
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

}  // namespace kromatix
