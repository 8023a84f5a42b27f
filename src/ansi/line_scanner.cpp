#include "ansi/line_scanner.h"

#include <array>

#include "ansi/colour_command.h"
#include "ansi/cursor_commands.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/console/text_console.h"

namespace kromatix {

namespace {

inline constexpr char kEscape = 0x1B;

// The bytes a sequence's parameters are made of: the digits, ";" and "?".
// A table, as every byte of every sequence is looked up here.
constexpr auto kParameterBytes = [] {
  std::array<bool, 256> table{};
  for (char c : LineView("0123456789;?")) table[static_cast<uint8_t>(c)] = true;
  return table;
}();

bool IsParameterByte(char c) { return kParameterBytes[static_cast<uint8_t>(c)]; }

void NoteHighestRow() {
  if (drawState.cursorRow > drawState.highestRow) drawState.highestRow = drawState.cursorRow;
}

// Draws the ordinary bytes from `from` up to the next ESC or the end of the
// line at the cursor, wrapping after column 80, and returns where it
// stopped. The cursor and the grid are kept in locals while it runs: this
// is the loop every byte of text goes through.
size_t DrawText(LineView line, size_t from) {
  ScreenGrid& grid = ThreadScreenGrid();
  int16_t column = drawState.cursorColumn;
  int16_t row = drawState.cursorRow;
  int16_t highest = drawState.highestRow > row ? drawState.highestRow : row;
  const int attribute = drawState.currentAttribute << 8;
  bool wrapped = false;
  size_t at = from;
  for (; at < line.size() && line[at] != kEscape; ++at) {
    SetCell(grid, column, row, static_cast<Cell>(attribute | static_cast<uint8_t>(line[at])));
    column = static_cast<int16_t>(column + 1);
    wrapped = column > kGridColumns;
    if (wrapped) {
      column = 1;
      row = static_cast<int16_t>(row + 1);
      if (row > highest) highest = row;
    }
  }
  drawState.cursorColumn = column;
  drawState.cursorRow = row;
  drawState.highestRow = highest;
  // A row filled to its end has taken the line's row advance with it.
  drawState.lineOpen = !wrapped;
  return at;
}

}  // namespace

void DispatchSequence(uint8_t finalByte, LineView parameters) {
  if (finalByte == 'A') {  // CUU
    CursorUp(parameters);
  } else if (finalByte == 'B') {  // CUD
    CursorDown(parameters);
  } else if (finalByte == 'C') {  // CUF
    CursorForward(parameters);
  } else if (finalByte == 'D') {  // CUB
    CursorBack(parameters);
  } else if (finalByte == 'H' || finalByte == 'f') {  // CUP, HVP
    CursorPosition(parameters);
  } else if (finalByte == 'm') {  // SGR
    SelectColours(parameters);
  } else if (finalByte == 's') {  // save the cursor
    SaveCursor(parameters);
  } else if (finalByte == 'u') {  // restore it
    RestoreCursor(parameters);
  } else if (finalByte == 'K') {  // EL
    EraseInLine(parameters);
  } else if (finalByte == 'J') {  // ED
    EraseInDisplay(parameters);
  }
}

void ScanLine(LineView line) {
  // An empty line leaves lineOpen as the line before left it.
  size_t scanIndex = 0;
  const size_t length = line.size();
  while (scanIndex < length) {
    drawState.lineOpen = true;
    if (line[scanIndex] == kEscape) {
      // ESC and the byte after it ("[" in well-formed art) are passed over,
      // then come the parameter bytes and the final byte. A sequence that
      // the line ends before its final byte is dropped.
      scanIndex += 2;
      size_t sequenceEnd = scanIndex;
      while (sequenceEnd < length && IsParameterByte(line[sequenceEnd])) ++sequenceEnd;
      if (sequenceEnd < length) {
        DispatchSequence(static_cast<uint8_t>(line[sequenceEnd]), line.substr(scanIndex, sequenceEnd - scanIndex));
      }
      scanIndex = sequenceEnd + 1;
      NoteHighestRow();
    } else {
      scanIndex = DrawText(line, scanIndex);
    }
  }
}

bool ScanAnsiFile(TextFile& ansiFile, TextConsole& console, bool showDots) {
  LineText line;
  while (!AtEnd(ansiFile)) {
    // Lines still unread past the last row are art that is cut off.
    if (drawState.cursorRow > kGridRows) return true;
    ReadLine(ansiFile, line);
    if (showDots) {
      WriteText(console, ".");
      Flush(console);
    }
    ScanLine(line);
    // An empty line is a row of its own wherever it stands, as every reader
    // shows it; a line that filled its row to the end has already moved on.
    if (line.empty() || drawState.lineOpen) drawState.cursorRow = static_cast<int16_t>(drawState.cursorRow + 1);
    NoteHighestRow();
    drawState.cursorColumn = 1;
  }
  return false;
}

}  // namespace kromatix
