#include "textio/store/replace_file.h"

#include <errno.h>
#include <string.h>

#include <chrono>
#include <cstdint>

#include "textio/store/replace_file_platform.h"
#include "textio/system/descriptor_io.h"
#include "textio/system/failure_stop.h"
#include "textio/system/interrupts.h"
#include "textio/system/unfinished_file.h"

namespace kromatix {

namespace {

inline constexpr int kMostNameAttempts = 100;

void CloseQuietly(int& fd) {
  if (fd >= 0) CloseDescriptor(fd);
  fd = -1;
}

// ---- The stand-in

// Names ".kromatix-" and six letters and digits, one case only, as some
// file systems (Windows, FAT) do not tell the cases apart. The names only
// need to differ between runs: a stand-in is named only where its name is
// new, and a name taken meanwhile is simply tried again.
void NextStandInName(StandIn& standIn) {
  static constexpr char kNameBytes[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t& state = standIn.nameState;
  if (state == 0) {
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    state = static_cast<uint64_t>(now) ^ static_cast<uint64_t>(ticks) << 20 ^ reinterpret_cast<uintptr_t>(&standIn);
  }
  state = state * 6364136223846793005u + 1442695040888963407u;
  char* name = standIn.name;
  memcpy(name, ".kromatix-", 10);
  for (int i = 0; i < 6; ++i) name[10 + i] = kNameBytes[(state >> (16 + 6 * i)) % (sizeof kNameBytes - 1)];
  name[16] = '\0';
}

// A named stand-in is removed by any failure stop from the moment it has
// its name. The store runs with the interrupts held, so none can fall
// between the two.
void RegisterStandIn(const StandIn& standIn) { RegisterUnfinishedFile(standIn.folder, standIn.name, standIn.identity); }

// Runs `give` with a new stand-in name until a name is free.
template <typename Give>
int WithFreeStandInName(StandIn& standIn, Give give) {
  int systemError = kNameTaken;
  for (int attempt = 0; attempt < kMostNameAttempts && systemError == kNameTaken; ++attempt) {
    NextStandInName(standIn);
    systemError = give();
  }
  return systemError;
}

// A new stand-in in `folder`, with no name where the system allows, made
// with `mode`; with `unnamedOnly`, none where it would need a name
// (kNoUnnamedFile).
int MakeStandIn(StandIn& standIn, const FolderHandle& folder, uint32_t mode, bool unnamedOnly) {
  standIn.folder = folder;
  if (unnamedOnly) return CreateStandIn(standIn, mode, true);
  const int systemError = WithFreeStandInName(standIn, [&] { return CreateStandIn(standIn, mode, false); });
  if (systemError == 0 && standIn.named) RegisterStandIn(standIn);
  return systemError;
}

// The stand-in without a name gets one, to be renamed over the target.
int NameStandIn(StandIn& standIn) {
  if (standIn.named) return 0;
  const int systemError = WithFreeStandInName(standIn, [&] { return LinkStandIn(standIn); });
  if (systemError != 0) return systemError;
  standIn.named = true;
  RegisterStandIn(standIn);
  return 0;
}

// A named stand-in is removed (the name is looked up in its folder and
// removed only while it holds the stand-in); one without a name goes with
// its descriptor.
void DropStandIn(StandIn& standIn) {
  RemoveUnfinishedFile();
  CloseQuietly(standIn.fd);
  standIn.named = false;
  standIn.name[0] = '\0';
}

// The stand-in has taken the target's name (or a new name's place): it is
// no longer a file of its own to remove.
void KeepStandIn(StandIn& standIn) {
  ForgetUnfinishedFile();
  standIn.named = false;
}

// ---- The commit

// A rename keeps everything a write in place would keep only for the
// user's own file with one name and no set-ID bit: the owner, the links.
bool MayRename(const ReplaceTarget& target) {
  return target.regular && target.ownedByUser && target.links == 1 && !target.setId;
}

// The old file's permissions, as far as the umask leaves them.
uint32_t StandInMode(const ReplaceTarget& target) { return target.mode & 0777; }

[[noreturn]] void StopOnStore(int number, const char* operation, LineView shownName, int systemError) {
  StopOnFailure(ErrorNumber(systemError, number), operation, shownName, systemError);
}

// A stand-in or a new file that cannot be made or placed: a full disk or
// quota is a write that could not be stored, anything else a failure to
// create the PCB file.
[[noreturn]] void StopOnCreate(LineView shownName, int systemError) {
  if (MeansStorageFull(systemError)) StopOnStore(kWriteFailure, "write", shownName, systemError);
  StopOnStore(kCreateFailure, "create", shownName, systemError);
}

void CloseStored(int& fd, LineView shownName) {
  const bool closed = CloseDescriptor(fd);
  const int systemError = errno;
  fd = -1;
  // Some file systems report a failed store only when the file is closed.
  if (!closed)
    StopOnStore(MeansStorageFull(systemError) ? kWriteFailure : kCloseFailure, "close", shownName, systemError);
}

void WriteAllOrStop(int fd, LineView bytes, LineView shownName) {
  if (!WriteAll(fd, bytes)) StopOnStore(kWriteFailure, "write", shownName, errno);
}

// The stand-in gets the new bytes; one that cannot take them goes.
void WriteStandInOrStop(StandIn& standIn, LineView bytes, LineView shownName) {
  if (WriteAll(standIn.fd, bytes)) return;
  const int systemError = errno;
  DropStandIn(standIn);
  StopOnStore(kWriteFailure, "write", shownName, systemError);
}

void WriteInPlace(ReplaceTarget& target, LineView bytes, LineView shownName) {
  if (target.regular && !EmptyFile(target.fd)) StopOnStore(kWriteFailure, "write", shownName, errno);
  WriteAllOrStop(target.fd, bytes, shownName);
  CloseStored(target.fd, shownName);
  target.stored = ReplaceWay::kInPlace;
}

// A refusal that a write in place gets past, with the stand-in gone;
// anything else stops the run with the old file as it was.
bool FallBackOrStop(ReplaceTarget& target, int systemError, LineView shownName) {
  DropStandIn(target.standIn);
  if (systemError != kNotExactly && !FallsBackInPlace(systemError)) StopOnCreate(shownName, systemError);
  return false;
}

// The stand-in is made, written, named and renamed over the name, which
// the store found still holding the file opened at the start. False, with
// the stand-in gone, where the file is to be rewritten in place instead:
// the system refuses the stand-in or the rename by its nature or for lack
// of permission (a folder made read-only meanwhile, a file mounted on
// itself), or the old file's attributes cannot be copied exactly.
bool ReplaceByRename(ReplaceTarget& target, LineView bytes, LineView shownName) {
  StandIn& standIn = target.standIn;
  int systemError = standIn.fd >= 0 ? 0 : MakeStandIn(standIn, target.folder, StandInMode(target), false);
  if (systemError == 0) systemError = CopyOldAttributes(target);
  if (systemError != 0) return FallBackOrStop(target, systemError, shownName);
  WriteStandInOrStop(standIn, bytes, shownName);
  systemError = NameStandIn(standIn);
  if (systemError != 0) return FallBackOrStop(target, systemError, shownName);
  CloseStored(standIn.fd, shownName);
  systemError = RenameStandIn(target);
  if (systemError != 0) {
    FallBackOrStop(target, systemError, shownName);
    if (target.fd < 0 && !ReopenTarget(target)) StopOnCreate(shownName, systemError);
    return false;
  }
  KeepStandIn(standIn);
  CloseQuietly(target.fd);
  target.stored = ReplaceWay::kRenamed;
  return true;
}

// What the file is like is taken at the store, from the one look at its
// name there: a link, a mode, an owner or an attribute changed since the
// open decides as it would have then. A name that now holds another file
// (or nothing) leaves the file opened at the start to be rewritten, as a
// shell would.
void CommitExisting(ReplaceTarget& target, LineView bytes, LineView shownName) {
  if (target.regular && !target.folderFound) target.folderFound = FindTargetFolder(target);
  if (target.folderFound && NameStillHolds(target) && MayRename(target) && ReplaceByRename(target, bytes, shownName))
    return;
  DropStandIn(target.standIn);
  WriteInPlace(target, bytes, shownName);
}

// A new name gets its whole contents before it appears, and never takes
// the place of a file another program made there meanwhile.
void CommitNew(ReplaceTarget& target, LineView bytes, LineView shownName) {
  StandIn& standIn = target.standIn;
  int systemError = 0;
  if (target.fd < 0) {
    systemError = MakeStandIn(standIn, target.folder, StandInMode(target), false);
    if (systemError != 0) StopOnCreate(shownName, systemError);
    WriteStandInOrStop(standIn, bytes, shownName);
    CloseStored(standIn.fd, shownName);
  } else {
    WriteAllOrStop(target.fd, bytes, shownName);
  }
  systemError = PlaceNewFile(target);
  if (systemError != 0) {
    DropStandIn(standIn);
    StopOnCreate(shownName, systemError);
  }
  if (standIn.named) {
    target.identity = standIn.identity;
    KeepStandIn(standIn);
  } else {
    // Removed again if its close reports a failed store.
    RegisterUnfinishedFile(target.folder, target.baseName, target.identity);
    CloseStored(target.fd, shownName);
    ForgetUnfinishedFile();
  }
  target.stored = ReplaceWay::kNew;
}

void CommitByWay(ReplaceTarget& target, LineView bytes, LineView shownName) {
  switch (target.way) {
    case ReplaceWay::kNone:
    case ReplaceWay::kRenamed:
    case ReplaceWay::kInPlace: break;
    case ReplaceWay::kShared: target.stored = ReplaceWay::kShared; break;
    case ReplaceWay::kExisting: CommitExisting(target, bytes, shownName); break;
    case ReplaceWay::kNew: CommitNew(target, bytes, shownName); break;
    case ReplaceWay::kCreatedInPlace:
      WriteInPlace(target, bytes, shownName);
      ForgetUnfinishedFile();
      target.stored = ReplaceWay::kCreatedInPlace;
      break;
  }
}

}  // namespace

int OpenReplaceTarget(ReplaceTarget& target, LineView name) {
  target = ReplaceTarget{};
  int shared = -1;
  const int systemError = OpenTarget(target, name, shared);
  if (systemError != 0) {
    target.way = ReplaceWay::kNone;
    return systemError;
  }
  target.ownsFd = true;
  if (shared >= 0) {
    CloseFolder(target.folder);
    CloseQuietly(target.fd);
    target.fd = shared;
    target.ownsFd = false;
    target.way = ReplaceWay::kShared;
    return 0;
  }
  // A file the store will likely rename over gets its stand-in, without a
  // name, now. Where none can be made yet, the store tries again.
  if (target.way == ReplaceWay::kExisting && MayRename(target) && (target.folderFound = FindTargetFolder(target))) {
    MakeStandIn(target.standIn, target.folder, StandInMode(target), true);
  }
  return 0;
}

void CommitReplacement(ReplaceTarget& target, LineView bytes, LineView shownName, AfterStore after) {
  // No interrupt falls between the first change and the last: a stand-in
  // made and not yet registered, a name renamed over and its file not yet
  // let go.
  const bool holds = target.regular;
  HeldInterrupts held;
  if (holds) held = HoldInterrupts();
  try {
    CommitByWay(target, bytes, shownName);
  } catch (...) {
    if (holds) ReleaseInterrupts(held);
    throw;
  }
  CloseFolder(target.folder);
  target.way = ReplaceWay::kNone;
  if (holds && after == AfterStore::kMoreFiles) ReleaseInterrupts(held);
}

void AbandonReplacement(ReplaceTarget& target) {
  DropStandIn(target.standIn);
  if (target.ownsFd) CloseQuietly(target.fd);
  target.fd = -1;
  CloseFolder(target.folder);
  target.way = ReplaceWay::kNone;
}

}  // namespace kromatix
