#include "textio/unfinished_file.h"

#include <atomic>

#include "textio/unfinished_file_platform.h"

namespace kromatix {

namespace {

// Read by the interrupt handler (a signal handler, or the console's own
// thread), so kept in plain storage that is complete before the flag that
// publishes it is set.
struct UnfinishedFile {
  FolderHandle folder = kNoFolder;
  LineText name;
  FileIdentity identity;
};
UnfinishedFile unfinished;
std::atomic<bool> unfinishedRegistered{false};

}  // namespace

void RegisterUnfinishedFile(const FolderHandle& folder, LineView name, const FileIdentity& identity) {
  unfinishedRegistered = false;
  unfinished.folder = folder;
  unfinished.name.assign(name);
  unfinished.identity = identity;
  unfinishedRegistered = true;
}

void ForgetUnfinishedFile() { unfinishedRegistered = false; }

void RemoveUnfinishedFile() {
  if (unfinishedRegistered.exchange(false)) RemoveFileIfSame(unfinished.folder, unfinished.name, unfinished.identity);
}

}  // namespace kromatix
