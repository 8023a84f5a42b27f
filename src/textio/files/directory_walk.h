#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/line_text.h"

namespace kromatix {

// What a folder entry is, for a walk that follows no link to a folder.
enum class EntryKind : char {
  kOther = 'o',      // a link to a folder, a device, a FIFO, a broken link...
  kFile = 'f',       // a regular file, or a link to one
  kDirectory = 'd',  // a folder itself, never a link to one
};

// Whether `name` ends in ".ans", in any case: the art files a walk takes.
bool IsArtName(LineView name);

// Appends one record for each entry of `folder` (but "." and "..") to
// `entries`: the kind's byte, the entry's name, a NUL. A link is looked at
// only when its name is an art name. `folder` itself is followed when it is
// a link only if `followLink` holds (the root a user named). Returns 0, or
// the system error that kept the folder from being read.
int ListFolder(const LineText& folder, bool followLink, std::string& entries);

// Called with each art file found, or with a folder that could not be read
// and that system error.
using FoundFile = std::function<void(LineView path, int systemError)>;

// Every art file under `root`, depth first, the entries of each folder in
// the byte order of their names, so that the same tree gives the same order
// on every run. Paths are `root`, a '/' unless root ends in a separator, and
// the path below it.
void WalkArtFolder(const LineText& root, const FoundFile& found);

// Where the part of a walked path below `root` starts.
size_t BelowRoot(LineView root);

}  // namespace kromatix
