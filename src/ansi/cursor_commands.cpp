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
  if (drawState.cursorRow > screenGrid.rows) drawState.cursorRow = static_cast<int16_t>(screenGrid.rows);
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

namespace {

// A row or column number: 0, which an empty or unreadable number reads as,
// means 1, as terminals read it. Any other number is taken as it stands,
// unclamped: the cursor may leave the screen.
int16_t PlaceNumber(LineView text) {
  const int16_t n = ParameterValue(text);
  return n == 0 ? int16_t{1} : n;
}

}  // namespace

// The row before the first ";" and the column after it (all of the text
// after it, so a second ";" spoils the column, which then means 1); one
// number is a row, at column 1.
void CursorPosition(LineView parameters) {
  const size_t separator = parameters.find(';');
  drawState.cursorRow = PlaceNumber(parameters.substr(0, separator));
  drawState.cursorColumn = separator == LineView::npos ? int16_t{1} : PlaceNumber(parameters.substr(separator + 1));
}

void CursorColumn(LineView parameters) { drawState.cursorColumn = PlaceNumber(parameters); }

void CursorRow(LineView parameters) { drawState.cursorRow = PlaceNumber(parameters); }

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

// Columns first..last of a row, kept to the grid's columns 1..80 and the
// screen's rows, become spaces in the current attribute.
Cell ErasedCell() { return static_cast<Cell>(drawState.currentAttribute << 8 | kSpace); }

void EraseCells(int row, int first, int last) {
  if (row < 1 || row > screenGrid.rows) return;
  if (first < 1) first = 1;
  if (last > kGridColumns) last = kGridColumns;
  if (first > last) return;
  FillRow(row, first, last, ErasedCell());
}

// The rows above the cursor's.
void EraseRowsAbove(int row) {
  for (int above = 1; above < row && above <= screenGrid.rows; ++above) EraseCells(above, 1, kGridColumns);
}

// The rows from `first` to the last, at the cost of the rows drawn on.
void EraseRowsFrom(int first) { FillRowsToEnd(first < 1 ? 1 : first, ErasedCell()); }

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
    EraseRowsFrom(row + 1);
  } else if (form == 1) {
    EraseRowsAbove(row);
    EraseCells(row, 1, column);
  } else if (form == 2) {
    EraseRowsFrom(1);
    // As the PC's ANSI driver does, the cursor goes home.
    drawState.cursorColumn = 1;
    drawState.cursorRow = 1;
  }
}

}  // namespace kromatix
