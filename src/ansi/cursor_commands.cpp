#include "ansi/cursor_commands.h"

#include <cstdint>

#include "common/parameter_value.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix {

// Each command applies only its own clamp: a count of 32768 or more reads
// as negative and moves the cursor the other way, unclamped. Every result is
// stored as 16 bits before it is compared.

void CursorUp(LineView parameters) {
  int16_t n = ParameterValue(parameters);
  if (n == 0) n = 1;
  drawState.cursorRow = static_cast<int16_t>(drawState.cursorRow - n);
  if (drawState.cursorRow < 1) drawState.cursorRow = 1;
}

void CursorDown(LineView parameters) {
  int16_t n = ParameterValue(parameters);
  if (n == 0) n = 1;
  drawState.cursorRow = static_cast<int16_t>(drawState.cursorRow + n);
  if (drawState.cursorRow > kGridRows) drawState.cursorRow = kGridRows;
}

// An empty or zero count means one, as for up and down; a negative count
// leaves the cursor where it is.
void CursorForward(LineView parameters) {
  int16_t n = ParameterValue(parameters);
  if (n == 0) n = 1;
  if (n < 0) return;
  drawState.cursorColumn = static_cast<int16_t>(drawState.cursorColumn + n);
  if (drawState.cursorColumn > kGridColumns) drawState.cursorColumn = kGridColumns;
}

void CursorBack(LineView parameters) {
  int16_t n = ParameterValue(parameters);
  if (n == 0) n = 1;
  if (n < 0) return;
  drawState.cursorColumn = static_cast<int16_t>(drawState.cursorColumn - n);
  if (drawState.cursorColumn < 1) drawState.cursorColumn = 1;
}

// Without a ";" the cursor goes home whatever the number; otherwise row and
// column are taken as they stand, unclamped, so an empty number is row or
// column 0 and a second ";" spoils the column.
void CursorPosition(LineView parameters) {
  const size_t separator = parameters.find(';');
  if (separator == LineView::npos) {
    drawState.cursorRow = 1;
    drawState.cursorColumn = 1;
    return;
  }
  drawState.cursorRow = ParameterValue(parameters.substr(0, separator));
  drawState.cursorColumn = ParameterValue(parameters.substr(separator + 1));
}

}  // namespace kromatix
