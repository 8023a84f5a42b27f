#pragma once

#include "common/line_text.h"
#include "textio/replace_file.h"

namespace kromatix {

// The system calls of the PCB file's replacement, one source per platform;
// replace_file.cpp puts them together. Where a call fails, errno (or the
// returned code) is the system's own error code.

// Opens `name` for writing as a shell redirect would, without emptying it,
// and fills in what the open found: fd, identity, regular, links,
// ownedByUser, setId, the folder and base name. A name that held nothing is
// created (`created`), with the interrupts held until it is registered as
// unfinished; `shared` is a descriptor of this process other than the new
// one that writes to the same file (a name such as /dev/stdout), or -1.
// Returns 0 or the system error; then nothing is left open or made.
int OpenTarget(ReplaceTarget& target, LineView name, bool& created, int& shared);

// Whether target.folder holds the target under target.baseName; where that
// cannot be shown (the file was reached through a link), the folder is
// looked up again from the open file.
bool FolderHoldsTarget(ReplaceTarget& target);

// Creates the stand-in named target.standInName in target.folder, new and
// readable by the user only, and sets standInIdentity. Returns its
// descriptor, or -1 (`taken` when the name was there already).
int CreateStandIn(ReplaceTarget& target, bool& taken);

// Gives the stand-in the old file's group, mode, ACLs and extended
// attributes; false if that cannot be done exactly.
bool CopyOldAttributes(const ReplaceTarget& target);

// True while the target's name in its folder still holds the file opened
// at the start.
bool NameStillHolds(const ReplaceTarget& target);

// Renames the finished stand-in over the target's name; the target's
// identity is then the file the name holds. False with the system error:
// the old file is still there under its name, and target.fd is open on it
// or closed (-1) where the system had to let go of it for the rename.
bool RenameStandIn(ReplaceTarget& target, int& systemError);

// Opens the target's name again for writing in place; false if it cannot.
bool ReopenTarget(ReplaceTarget& target);

// Empties the file open as `fd`; false with errno.
bool EmptyFile(int fd);

void CloseFolder(FolderHandle& folder);

}  // namespace kromatix
