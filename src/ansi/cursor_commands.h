#pragma once

#include "common/line_text.h"

namespace kromatix {

// The cursor movements, each given the sequence's parameter text.
void CursorUp(LineView parameters);        // CUU, ESC[nA
void CursorDown(LineView parameters);      // CUD, ESC[nB
void CursorForward(LineView parameters);   // CUF, ESC[nC
void CursorBack(LineView parameters);      // CUB, ESC[nD
void CursorPosition(LineView parameters);  // CUP, ESC[row;columnH, and HVP, ESC[row;columnf

}  // namespace kromatix
