#include "textio/replace_file.h"

#include <errno.h>
#include <string.h>

#include <chrono>
#include <cstdint>

#include "textio/descriptor_io.h"
#include "textio/failure_stop.h"
#include "textio/interrupts.h"
#include "textio/replace_file_platform.h"
#include "textio/unfinished_file.h"

namespace kromatix {

namespace {

inline constexpr int kMostNameAttempts = 100;

void CloseQuietly(int& fd) {
  if (fd >= 0) CloseDescriptor(fd);
  fd = -1;
}

// A rename keeps everything a write in place would keep only for the
// user's own file with one name and no set-ID bit: the owner, the links.
bool MayRename(const ReplaceTarget& target) {
  return target.regular && target.ownedByUser && target.links == 1 && !target.setId;
}

// Names ".kromatix-" and six letters and digits, one case only, as some
// file systems (Windows, FAT) do not tell the cases apart. The names only
// need to differ between runs: the stand-in is created only where its name
// is new, and a name taken meanwhile is simply tried again.
void NextStandInName(uint64_t& state, char (&name)[24]) {
  static constexpr char kNameBytes[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  state = state * 6364136223846793005u + 1442695040888963407u;
  memcpy(name, ".kromatix-", 10);
  for (int i = 0; i < 6; ++i) name[10 + i] = kNameBytes[(state >> (16 + 6 * i)) % (sizeof kNameBytes - 1)];
  name[16] = '\0';
}

// A new stand-in beside the target, registered for removal.
bool MakeStandIn(ReplaceTarget& target) {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  uint64_t state =
      static_cast<uint64_t>(now) ^ static_cast<uint64_t>(ticks) << 20 ^ reinterpret_cast<uintptr_t>(&target);
  for (int attempt = 0; attempt < kMostNameAttempts; ++attempt) {
    NextStandInName(state, target.standInName);
    bool taken = false;
    const InterruptMask interrupts = HoldInterrupts();
    target.standInFd = CreateStandIn(target, taken);
    if (target.standInFd >= 0) RegisterUnfinishedFile(target.folder, target.standInName, target.standInIdentity);
    ReleaseInterrupts(interrupts);
    if (target.standInFd >= 0) return true;
    if (!taken) break;
  }
  target.standInName[0] = '\0';
  return false;
}

void DropStandIn(ReplaceTarget& target) {
  RemoveUnfinishedFile();
  CloseQuietly(target.standInFd);
  target.standInName[0] = '\0';
}

[[noreturn]] void StopOnStore(int number, const char* operation, LineView shownName, int systemError) {
  StopOnFailure(ErrorNumber(systemError, number), operation, shownName, systemError);
}

void CloseStored(int& fd, LineView shownName) {
  const bool closed = CloseDescriptor(fd);
  const int systemError = errno;
  fd = -1;
  // Some file systems report a failed store only when the file is closed.
  if (!closed)
    StopOnStore(MeansStorageFull(systemError) ? kWriteFailure : kCloseFailure, "close", shownName, systemError);
}

void WriteInPlace(ReplaceTarget& target, LineView bytes, LineView shownName) {
  if (target.regular && !EmptyFile(target.fd)) StopOnStore(kWriteFailure, "write", shownName, errno);
  if (!WriteAll(target.fd, bytes)) StopOnStore(kWriteFailure, "write", shownName, errno);
  CloseStored(target.fd, shownName);
}

// The stand-in is written and renamed over the name while that name still
// holds the file opened at the start. Otherwise (the name now holds
// another file, or the folder refuses the rename, as for a file mounted on
// itself) the file opened at the start is rewritten, as a shell would.
void CommitByRename(ReplaceTarget& target, LineView bytes, LineView shownName) {
  int renameError = 0;
  if (NameStillHolds(target)) {
    if (!WriteAll(target.standInFd, bytes)) StopOnStore(kWriteFailure, "write", shownName, errno);
    CloseStored(target.standInFd, shownName);
    if (RenameStandIn(target, renameError)) {
      ForgetUnfinishedFile();
      CloseQuietly(target.fd);
      return;
    }
  }
  DropStandIn(target);
  if (target.fd < 0 && !ReopenTarget(target)) StopOnStore(kWriteFailure, "write", shownName, renameError);
  WriteInPlace(target, bytes, shownName);
}

}  // namespace

int OpenReplaceTarget(ReplaceTarget& target, LineView name) {
  target = ReplaceTarget{};
  bool created = false;
  int shared = -1;
  const int systemError = OpenTarget(target, name, created, shared);
  if (systemError != 0) return systemError;
  target.ownsFd = true;
  if (created) {
    // A device name that any create opens (NUL) is written as it is.
    target.way = target.regular ? ReplaceWay::kCreatedInPlace : ReplaceWay::kInPlace;
    return 0;
  }
  if (shared >= 0) {
    CloseFolder(target.folder);
    CloseQuietly(target.fd);
    target.fd = shared;
    target.ownsFd = false;
    target.way = ReplaceWay::kShared;
    return 0;
  }
  target.way = ReplaceWay::kInPlace;
  if (MayRename(target) && FolderHoldsTarget(target) && MakeStandIn(target)) {
    if (CopyOldAttributes(target)) {
      target.way = ReplaceWay::kRename;
    } else {
      DropStandIn(target);
    }
  }
  return 0;
}

void CommitReplacement(ReplaceTarget& target, LineView bytes, LineView shownName) {
  switch (target.way) {
    case ReplaceWay::kNone:
    case ReplaceWay::kShared: break;
    case ReplaceWay::kRename: CommitByRename(target, bytes, shownName); break;
    case ReplaceWay::kInPlace: WriteInPlace(target, bytes, shownName); break;
    case ReplaceWay::kCreatedInPlace:
      WriteInPlace(target, bytes, shownName);
      ForgetUnfinishedFile();
      break;
  }
  CloseFolder(target.folder);
  target.way = ReplaceWay::kNone;
}

void AbandonReplacement(ReplaceTarget& target) {
  RemoveUnfinishedFile();
  CloseQuietly(target.standInFd);
  target.standInName[0] = '\0';
  if (target.ownsFd) CloseQuietly(target.fd);
  target.fd = -1;
  CloseFolder(target.folder);
  target.way = ReplaceWay::kNone;
}

}  // namespace kromatix
