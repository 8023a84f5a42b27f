#include "textio/system/unfinished_file.h"

#include <atomic>

#include "textio/system/unfinished_file_platform.h"

namespace kromatix {

namespace {

// Read by the interrupt handler (a signal handler, or the console's own
// thread), so kept in plain storage that is complete before the flag that
// publishes it is set.
struct UnfinishedFile {
  FolderHandle folder;
  LineText name;
  FileIdentity identity;
};
UnfinishedFile unfinished[1 + kMostUnfinishedSlots];
std::atomic<bool> unfinishedRegistered[1 + kMostUnfinishedSlots];
thread_local int ownSlot = 0;

void RemoveIfRegistered(int slot) {
  const UnfinishedFile& file = unfinished[slot];
  if (unfinishedRegistered[slot].exchange(false)) RemoveFileIfSame(file.folder, file.name, file.identity);
}

}  // namespace

void RegisterUnfinishedFile(const FolderHandle& folder, LineView name, const FileIdentity& identity) {
  unfinishedRegistered[ownSlot] = false;
  UnfinishedFile& file = unfinished[ownSlot];
  file.folder = folder;
  file.name.assign(name);
  file.identity = identity;
  unfinishedRegistered[ownSlot] = true;
}

void ForgetUnfinishedFile() { unfinishedRegistered[ownSlot] = false; }

void RemoveUnfinishedFile() { RemoveIfRegistered(ownSlot); }

void UseUnfinishedFileSlot(int slot) { ownSlot = slot; }

void RemoveEveryUnfinishedFile() {
  for (int slot = 0; slot <= kMostUnfinishedSlots; ++slot) RemoveIfRegistered(slot);
}

}  // namespace kromatix
