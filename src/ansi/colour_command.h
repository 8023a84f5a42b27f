#pragma once

#include "common/line_text.h"

namespace kromatix {

// SGR, ESC[...m: applies the colour and intensity codes from left to right, makes
// the result the attribute of the characters drawn next and repaints the
// cell under the cursor with it.
void SelectColours(LineView parameters);

}  // namespace kromatix
