#pragma once

#include "common/line_text.h"
#include "textio/store/replace_file.h"

namespace kromatix {

// The system calls of the PCB file's replacement, one source per platform;
// replace_file.cpp puts them together. Calls that return an int return 0
// or the system's own error code. Each takes what it works on: the stand-in
// alone, or the target (const where it only reads it).

// A stand-in's name was there already: another name is tried.
inline constexpr int kNameTaken = -2;
// The stand-in cannot be given the old file's attributes exactly (file
// capabilities, which a write in place drops): the file is written in place.
inline constexpr int kNotExactly = -3;
// No stand-in without a name here: one is made, named, at the store.
inline constexpr int kNoUnnamedFile = -4;

// Opens `name` for writing as a shell redirect would, without emptying it,
// and fills in what the open found: way, fd, identity, regular, links,
// ownedByUser, setId, the folder and base name. A name that holds nothing
// is kNew (fd the unnamed new file, or -1 where the file system has none,
// then standIn.unnamedRefused, once the folder was found to take a new
// file); kCreatedInPlace where the
// platform creates it at once (registered as unfinished). `shared` is a
// descriptor of this process other than the new one that writes to the
// same file (a name such as /dev/stdout), or -1. On an error nothing is
// left open or made.
int OpenTarget(ReplaceTarget& target, LineView name, int& shared);

// Whether target.folder holds the target under target.baseName, as the
// open showed; where that cannot be shown (the file was reached through a
// link), the folder is looked up again from the open file.
bool FindTargetFolder(ReplaceTarget& target);

// Creates the stand-in in standIn.folder, without a name where the file
// system allows it, or else (unless `unnamedOnly`: kNoUnnamedFile) named
// standIn.name (kNameTaken), with `mode` where it can; sets fd, named,
// identity, mode and group (and unnamedRefused where it finds so).
int CreateStandIn(StandIn& standIn, uint32_t mode, bool unnamedOnly);

// Gives the stand-in the old file's group, mode, ACLs and extended
// attributes as they are now; kNotExactly, or the error.
int CopyOldAttributes(const ReplaceTarget& target);

// Links the stand-in without a name in as standIn.name (kNameTaken).
int LinkStandIn(const StandIn& standIn);

// True while the target's name in its folder still holds the file opened
// at the start; then regular, links, ownedByUser, setId, mode and group are
// what the file is like now.
bool NameStillHolds(ReplaceTarget& target);

// Renames the finished, named stand-in over the target's name; the
// target's identity is then the file the name holds. On an error the old
// file is still there under its name, and target.fd is open on it or
// closed (-1) where the system had to let go of it for the rename.
int RenameStandIn(ReplaceTarget& target);

// kNew: puts the finished file (target.fd without a name, or the closed,
// named stand-in) under target.baseName, never over a file that is there
// (EEXIST or its platform's code).
int PlaceNewFile(const ReplaceTarget& target);

// Whether a refused stand-in or rename leaves the write in place that a
// redirect would do: refused for lack of permission or by the file
// system's nature, never for lack of resources or anything unexpected.
bool FallsBackInPlace(int systemError);

// Opens the target's name again for writing in place; false if it cannot.
bool ReopenTarget(ReplaceTarget& target);

// Empties the file open as `fd`; false with errno.
bool EmptyFile(int fd);

void CloseFolder(FolderHandle& folder);

}  // namespace kromatix
