#pragma once

#include "common/line_text.h"
#include "textio/system/folder_handle.h"
#include "textio/system/file_identity.h"

namespace kromatix {

// A file the run made and removes unless the run completes: the stand-in
// of a PCB file, or a PCB file that did not exist before. It is named
// `name` in `folder`, and removed by any failure stop or interrupt while it
// is registered, if that name still holds the same file.
void RegisterUnfinishedFile(const FolderHandle& folder, LineView name, const FileIdentity& identity);
void ForgetUnfinishedFile();
// Removes it now, if one is registered; safe in an interrupt handler.
void RemoveUnfinishedFile();

// Each thread that converts files beside others registers its file in a
// slot of its own (1 to kMostUnfinishedSlots; the main thread's is 0), and
// an interrupt removes every one registered.
inline constexpr int kMostUnfinishedSlots = 256;
void UseUnfinishedFileSlot(int slot);
void RemoveEveryUnfinishedFile();

}  // namespace kromatix
