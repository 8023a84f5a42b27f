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

// One number is a row, at column 1; none at all is home. With a ";" row
// and column are taken as they stand, unclamped, so an empty number is row
// or column 0 and a second ";" spoils the column.
void CursorPosition(LineView parameters) {
  const size_t separator = parameters.find(';');
  if (separator == LineView::npos) {
    drawState.cursorRow = parameters.empty() ? int16_t{1} : ParameterValue(parameters);
    drawState.cursorColumn = 1;
    return;
  }
  drawState.cursorRow = ParameterValue(parameters.substr(0, separator));
  drawState.cursorColumn = ParameterValue(parameters.substr(separator + 1));
}

// The cursor is saved wherever it stands, outside the grid too.
void SaveCursor(LineView) {
  drawState.savedColumn = drawState.cursorColumn;
  drawState.savedRow = drawState.cursorRow;
}

void RestoreCursor(LineView) {
  drawState.cursorColumn = drawState.savedColumn;
  drawState.cursorRow = drawState.savedRow;
}

namespace {

inline constexpr uint8_t kSpace = 0x20;

// Columns first..last of a row, kept to the grid's columns 1..80 and rows
// 1..350, become spaces in the current attribute.
void EraseCells(int row, int first, int last) {
  if (row < 1 || row > kGridRows) return;
  if (first < 1) first = 1;
  if (last > kGridColumns) last = kGridColumns;
  if (first > last) return;
  FillRow(row, first, last, static_cast<Cell>(drawState.currentAttribute << 8 | kSpace));
}

void EraseRows(int first, int last) {
  if (first < 1) first = 1;
  if (last > kGridRows) last = kGridRows;
  for (int row = first; row <= last; ++row) EraseCells(row, 1, kGridColumns);
}

}  // namespace

// Any form but 0, 1 and 2 erases nothing.
void EraseInLine(LineView parameters) {
  const int16_t form = ParameterValue(parameters);
  const int column = drawState.cursorColumn;
  const int row = drawState.cursorRow;
  if (form == 0) {
    EraseCells(row, column, kGridColumns);
  } else if (form == 1) {
    EraseCells(row, 1, column);
  } else if (form == 2) {
    EraseCells(row, 1, kGridColumns);
  }
}

void EraseInDisplay(LineView parameters) {
  const int16_t form = ParameterValue(parameters);
  const int column = drawState.cursorColumn;
  const int row = drawState.cursorRow;
  if (form == 0) {
    EraseCells(row, column, kGridColumns);
    EraseRows(row + 1, kGridRows);
  } else if (form == 1) {
    EraseRows(1, row - 1);
    EraseCells(row, 1, column);
  } else if (form == 2) {
    EraseRows(1, kGridRows);
    // As the PC's ANSI driver does, the cursor goes home.
    drawState.cursorColumn = 1;
    drawState.cursorRow = 1;
  }
}

}  // namespace kromatix
