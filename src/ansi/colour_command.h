#pragma once

#include <cstdint>

#include "common/line_text.h"

namespace kromatix {

// SGR, ESC[...m: applies the colour codes from left to right and makes the
// result the attribute of the characters drawn next; no cell already drawn
// changes. 38;5;n and 38;2;r;g;b (48;... for the background) select their
// nearest PC colour.
void SelectColours(LineView parameters);

// PabloDraw's 24-bit colour, ESC[0;r;g;bt for the background and
// ESC[1;r;g;bt for the foreground: its nearest PC colour, as 38;2 and 48;2
// select it.
void SelectTrueColour(LineView parameters);

// A PC colour number 0..15 for a colour beyond the 16, and whether it is
// that very colour.
struct NearColour {
  uint8_t colour;
  bool exact;
};

// The PC colour with the least (R-Rc)^2 + (G-Gc)^2 + (B-Bc)^2, the lowest
// on a tie, of r, g and b 0..255 each.
NearColour NearestPcColour(int red, int green, int blue);

// One of the 256 colours (38;5;n): 0..7 are the colours of 30..37, 8..15
// those of 90..97, 16..231 the 6 x 6 x 6 cube and 232..255 the greys, each
// as its nearest PC colour.
NearColour IndexedColour(int index);

// The attribute the drawing state's colours and flags stand for: bold
// brightens a foreground below 8, blink a background below 8 (the PC's
// blink bit, which iCE-colour readers show as a bright background), and
// reverse swaps the two.
uint8_t DrawingAttribute(uint8_t foreground, uint8_t background, bool bold, bool blink, bool reverse);

}  // namespace kromatix
