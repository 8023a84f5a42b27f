#include "ansi/line_scanner.h"

#include "ansi/colour_command.h"
#include "ansi/cursor_commands.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/text_console.h"

namespace kromatix {

namespace {

inline constexpr char kEscape = 0x1B;

bool IsParameterByte(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }

void NoteHighestRow() {
  if (drawState.cursorRow > drawState.highestRow) drawState.highestRow = drawState.cursorRow;
}

void DrawCharacter(char c) {
  SetCell(drawState.cursorColumn, drawState.cursorRow,
          static_cast<Cell>(drawState.currentAttribute << 8 | static_cast<uint8_t>(c)));
  drawState.cursorColumn = static_cast<int16_t>(drawState.cursorColumn + 1);
  if (drawState.cursorColumn > kGridColumns) {
    drawState.lineOpen = false;
    drawState.cursorColumn = 1;
    drawState.cursorRow = static_cast<int16_t>(drawState.cursorRow + 1);
  }
}

}  // namespace

void DispatchSequence(uint8_t final, LineView parameters) {
  if (final == 'A') {
    CursorUp(parameters);
  } else if (final == 'B') {
    CursorDown(parameters);
  } else if (final == 'C') {
    CursorForward(parameters);
  } else if (final == 'D') {
    CursorBack(parameters);
  } else if (final == 'H' || final == 'f') {
    CursorPosition(parameters);
  } else if (final == 'm') {
    SelectColours(parameters);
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
        DispatchSequence(static_cast<uint8_t>(line[sequenceEnd]),
                         line.substr(scanIndex, sequenceEnd - scanIndex));
      }
      scanIndex = sequenceEnd + 1;
    } else {
      DrawCharacter(line[scanIndex]);
      ++scanIndex;
    }
    NoteHighestRow();
  }
}

void ScanAnsiFile(TextFile& ansiFile) {
  LineText line;
  while (!AtEnd(ansiFile) && drawState.cursorRow <= kGridRows) {
    ReadLine(ansiFile, line);
    WriteText(console, ".");
    Flush(console);
    ScanLine(line);
    if (drawState.lineOpen) drawState.cursorRow = static_cast<int16_t>(drawState.cursorRow + 1);
    NoteHighestRow();
    drawState.cursorColumn = 1;
  }
}

}  // namespace kromatix
