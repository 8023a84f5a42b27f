#pragma once

#include <string>

#include "common/line_text.h"

namespace kromatix {

// The system calls of the directory walk, one source per platform.

// What a folder entry is, for a walk that follows no link to a folder.
enum class EntryKind : char {
  kOther = 'o',      // a link to a folder, a device, a FIFO, a broken link...
  kFile = 'f',       // a regular file, or a link to one
  kDirectory = 'd',  // a folder itself, never a link to one
};

// Appends one record for each entry of `folder` (but "." and "..") to
// `entries`: the kind's byte, the entry's name, a NUL. A link is looked at
// only when its name is an art name. `folder` itself is followed when it is
// a link only if `followLink` holds (the root a user named). Returns 0, or
// the system error that kept the folder from being read.
int ListFolder(const LineText& folder, bool followLink, std::string& entries);

}  // namespace kromatix
