#pragma once

#include "common/line_text.h"
#include "textio/system/folder_handle.h"
#include "textio/system/file_identity.h"

namespace kromatix {

// The system calls of the unfinished file, one source per platform.

// Removes `name` in `folder` if it still holds the file `identity`; safe in
// an interrupt handler.
void RemoveFileIfSame(const FolderHandle& folder, const LineText& name, const FileIdentity& identity);

}  // namespace kromatix
