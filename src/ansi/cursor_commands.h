#pragma once

#include "common/line_text.h"

namespace kromatix {

// The cursor movements, each given the sequence's parameter text.
void CursorUp(LineView parameters);        // CUU, ESC[nA
void CursorDown(LineView parameters);      // CUD, ESC[nB
void CursorForward(LineView parameters);   // CUF, ESC[nC
void CursorBack(LineView parameters);      // CUB, ESC[nD
void CursorPosition(LineView parameters);  // CUP, ESC[row;columnH, and HVP, ESC[row;columnf
void SaveCursor(LineView parameters);      // ESC[s
void RestoreCursor(LineView parameters);   // ESC[u

// The erasures: cells become spaces in the current attribute. Only cells of
// columns 1..80 and rows 1..350 are touched, wherever the cursor stands;
// the cursor stays, except after ESC[2J, which sends it home.
void EraseInLine(LineView parameters);     // EL, ESC[0K (from the cursor), 1K (up to it), 2K (the row)
void EraseInDisplay(LineView parameters);  // ED, ESC[0J (from the cursor), 1J (up to it), 2J (all)

}  // namespace kromatix
