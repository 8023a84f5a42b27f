#pragma once

#include "common/line_text.h"
#include "textio/system/file_identity.h"

namespace kromatix {

// The system calls of the text files, one source per platform.

// Opens the file `name` (not empty, no NUL) read-only and returns its
// descriptor, with the file's identity and whether it is a character
// device, which a terminal is; a failing open, or a folder named, stops
// the program.
int OpenFileForReading(const LineText& name, FileIdentity& identity, bool& characterDevice);

}  // namespace kromatix
