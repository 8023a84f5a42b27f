#pragma once

#include "common/line_text.h"

namespace kromatix {

// The cursor movements, each given the sequence's parameter text.
void CursorUp(LineView parameters);        // CUU, ESC[nA
void CursorDown(LineView parameters);      // CUD, ESC[nB
void CursorForward(LineView parameters);   // CUF, ESC[nC
void CursorBack(LineView parameters);      // CUB, ESC[nD
void CursorPosition(LineView parameters);  // CUP, ESC[row;columnH, and HVP, ESC[row;columnf
void CursorColumn(LineView parameters);    // CHA, ESC[nG: column n of the cursor's row
void CursorRow(LineView parameters);       // VPA, ESC[nd: row n of the cursor's column
void SaveCursor(LineView parameters);      // ESC[s, and ESC 7 (DECSC)
void RestoreCursor(LineView parameters);   // ESC[u, and ESC 8 (DECRC)

// The erasures: cells become spaces in the current attribute. Only cells of
// columns 1..80 and the screen's rows are touched, wherever the cursor stands;
// the cursor stays, except after ESC[2J, which sends it home.
void EraseInLine(LineView parameters);     // EL, ESC[0K (from the cursor), 1K (up to it), 2K (the row)
void EraseInDisplay(LineView parameters);  // ED, ESC[0J (from the cursor), 1J (up to it), 2J (all)

}  // namespace kromatix
