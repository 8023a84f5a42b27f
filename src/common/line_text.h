#pragma once

#include <string>
#include <string_view>

namespace kromatix {

// A line of single-byte characters: an input line, a file name, a console
// answer, a parameter text or a PCB row. Bytes are kept exactly as they
// came, with no character-set conversion. Owned lines are reusable buffers;
// pieces of a line are views into it.
using LineText = std::string;
using LineView = std::string_view;

}  // namespace kromatix
