#pragma once

#include <cstddef>
#include <functional>

#include "common/line_text.h"

namespace kromatix {

// Whether `name` ends in ".ans", in any case: the art files a walk takes.
bool IsArtName(LineView name);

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
