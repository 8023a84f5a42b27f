#include "ansi/cursor_commands.h"

#include <cstdint>

#include "common/parameter_value.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix {

namespace {

// The count of a move: the whole parameter text as one number, where an
// empty or zero count means one.
int16_t MoveCount(LineView parameters) {
  const int16_t n = ParameterValue(parameters);
  return n == 0 ? 1 : n;
}

}  // namespace

// Each command applies only its own clamp: a count of 32768 or more reads
// as negative and moves the cursor up and down the other way, unclamped.
// Every result is stored as 16 bits before it is compared.

void CursorUp(LineView parameters) {
  drawState.cursorRow = static_cast<int16_t>(drawState.cursorRow - MoveCount(parameters));
  if (drawState.cursorRow < 1) drawState.cursorRow = 1;
}

void CursorDown(LineView parameters) {
  drawState.cursorRow = static_cast<int16_t>(drawState.cursorRow + MoveCount(parameters));
  if (drawState.cursorRow > kGridRows) drawState.cursorRow = kGridRows;
}

// Forward and back leave the cursor where it is on a negative count.
void CursorForward(LineView parameters) {
  const int16_t n = MoveCount(parameters);
  if (n < 0) return;
  drawState.cursorColumn = static_cast<int16_t>(drawState.cursorColumn + n);
  if (drawState.cursorColumn > kGridColumns) drawState.cursorColumn = kGridColumns;
}

void CursorBack(LineView parameters) {
  const int16_t n = MoveCount(parameters);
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
