#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "textio/system/folder_handle.h"
#include "textio/system/file_identity.h"

namespace kromatix {

// The PCB file's store, as the text file calls it:
//
//   OpenReplaceTarget(target, name)      CreateForWriting: opens the name as
//       `> name` would, empties nothing, and chooses the way (ReplaceWay); a
//       file that will likely be renamed over gets its stand-in at once,
//       without a name where the system allows, so its identity is known.
//   ...the PCB file's bytes are built in memory...
//   CommitReplacement(target, bytes, name, after)      CloseFile: holds the
//       interrupts for a regular file and puts the bytes in place:
//         kExisting: ReplaceByRename (MakeStandIn, CopyOldAttributes, the
//             bytes into the stand-in, NameStandIn, RenameStandIn), or
//             WriteInPlace where a rename would lose what a redirect keeps;
//         kNew: the bytes into a file without a name (or a stand-in), then
//             PlaceNewFile, which never replaces a file made there meanwhile;
//         kCreatedInPlace: WriteInPlace; kShared: nothing more to write.
//       The interrupts are let in again on the way out, failure or not,
//       unless this store ends the run.
//   AbandonReplacement(target)           DiscardFile, after any failure: the
//       stand-in goes, and the old file stays as it was.

// How a finished PCB file takes the place of the name: chosen at the open
// (the first five), and what the commit then did (`stored`).
enum class ReplaceWay {
  kNone,            // nothing open
  kExisting,        // a file that was there: renamed over or rewritten, as the store finds it
  kNew,             // a name that held nothing: the file appears there whole, at the store
  kCreatedInPlace,  // a file this run created at the open: written, or removed on failure
  kShared,          // one of the process's own descriptors: written through it
  kRenamed,         // stored: a stand-in beside the target was renamed over it
  kInPlace,         // stored: the target itself was rewritten, as a shell redirect does
};

// The stand-in: the file that takes the new contents beside the target,
// until it is renamed over the target's name, as a temporary file does
// under a lock file. Where the file system allows it has no name until
// then; from the moment it has one it is the thread's unfinished file, so
// that a failure or an interrupt removes it.
//   MakeStandIn: creates it in the folder, without a name if it can, or
//       under a ".kromatix-" name that is free;
//   NameStandIn: gives one without a name its name, just before the rename;
//   DropStandIn: removes a named one (by its name, only while the name still
//       holds it) and closes it.
struct StandIn {
  FolderHandle folder;  // the one it is in: the target's, which the target holds open
  int fd = -1;          // -1: there is none
  bool named = false;
  char name[24] = {};           // while `named`
  uint64_t nameState = 0;       // where the next name is drawn from
  bool unnamedRefused = false;  // the folder's file system has no files without a name
  FileIdentity identity;        // what the target's name holds once it is renamed
  uint32_t mode = 0;            // as created
  uint64_t group = 0;
};

// The target of a PCB name, opened the way `> name` opens it in a shell: by
// the system, following links under its own rules, never emptied before the
// new contents are complete.
struct ReplaceTarget {
  ReplaceWay way = ReplaceWay::kNone;
  ReplaceWay stored = ReplaceWay::kNone;
  int fd = -1;  // the target as the system opened it, the new file not yet named, or the shared descriptor
  bool ownsFd = false;
  FileIdentity identity;  // the target's

  // What the target is like: from the open, and looked at again at the
  // store, where the way is chosen.
  bool regular = false;  // a regular file, whose old contents are kept until the commit
  uint64_t links = 0;    // its names
  bool ownedByUser = false;
  bool setId = false;  // a set-user-ID or set-group-ID bit
  uint32_t mode = 0;   // permission bits
  uint64_t group = 0;

  // The folder that holds the target and the target's name in it, and
  // what that name held there before the open (not following a link).
  FolderHandle folder;
  LineText baseName;
  FileIdentity entryIdentity;
  bool folderFound = false;  // `folder` holds the target under `baseName`, as last seen
  // kNew: stands for the name in its folder, so that a batch can tell when
  // two of its files would make the same new file.
  FileIdentity nameKey;

  StandIn standIn;
};

// What follows a store: more files, or the end of the run, to which the
// interrupts stay held, so that no interrupt falls between the store and
// the run's exit status, which is then the store's own.
enum class AfterStore { kMoreFiles, kRunEnds };

// Opens `name` for writing and chooses the way to replace it. Returns 0, or
// the system error that a shell redirect to the name would meet; then
// nothing was created or changed.
//
// Nothing is created at the open (but a link's target, which the kernel
// creates through the link as a redirect does); a name that held nothing
// gets its file whole at the store. What an existing file is like is
// looked at again at the store: a regular file owned by the user, with one
// link and no set-user-ID or set-group-ID bit, whose folder holds it under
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
// in-place write itself, the old file is untouched. The rename falls back
// to a write in place only where the system refuses it for lack of
// permission or by the file system's nature, never for lack of resources.
// A regular file's store holds the interrupts, and lets them in again on
// its way out unless `after` says the run ends.
void CommitReplacement(ReplaceTarget& target, LineView bytes, LineView shownName,
                       AfterStore after = AfterStore::kMoreFiles);

// Gives up a replacement that will not be committed: the old file stays as
// it was, a file this run made is removed, and every descriptor is closed.
void AbandonReplacement(ReplaceTarget& target);

}  // namespace kromatix
