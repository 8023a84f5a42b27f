#pragma once

#include <cstdint>

#include "common/line_text.h"

namespace kromatix {

// SGR, ESC[...m: applies the colour codes from left to right, makes the
// result the attribute of the characters drawn next and repaints the cell
// under the cursor with it.
void SelectColours(LineView parameters);

// The attribute the drawing state's colours and flags stand for: bold
// brightens a foreground below 8, blink a background below 8 (the PC's
// blink bit, which iCE-colour readers show as a bright background), and
// reverse swaps the two.
uint8_t DrawingAttribute(uint8_t foreground, uint8_t background, bool bold, bool blink, bool reverse);

}  // namespace kromatix
