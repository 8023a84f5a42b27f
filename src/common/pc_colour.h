#pragma once

#include <cstdint>

namespace kromatix {

// ANSI colour index (SGR 30..37 less 30, 40..47 less 40) to PC colour
// number: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white become 0, 4, 2, 6, 1, 5, 3, 7. The mapping only swaps red with
// blue and yellow with cyan, so the same table turns a PC colour number
// back into its ANSI index.
inline constexpr uint8_t kPcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace kromatix
