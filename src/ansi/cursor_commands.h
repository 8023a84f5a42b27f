#pragma once

#include "common/line_text.h"

namespace kromatix {

// The cursor movements, each given the sequence's parameter text.
void CursorUp(LineView parameters);        // ESC[nA
void CursorDown(LineView parameters);      // ESC[nB
void CursorForward(LineView parameters);   // ESC[nC
void CursorBack(LineView parameters);      // ESC[nD
void CursorPosition(LineView parameters);  // ESC[row;columnH and ESC[row;columnf

}  // namespace kromatix
