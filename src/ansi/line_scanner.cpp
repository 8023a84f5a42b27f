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
inline constexpr char kBell = 0x07;

// What a byte is inside a control sequence (after ESC [), looked up in a
// table, as every byte of every sequence is.
enum SequenceByte : uint8_t {
  kFinal,      // ends the sequence: any byte from 0x40 up
  kNumber,     // a digit or ";", of the parameters the commands read
  kOther,      // any other byte 0x20..0x3F: a sequence no command reads
  kInterrupt,  // a control byte below 0x20: the sequence is abandoned
};

constexpr auto kSequenceBytes = [] {
  std::array<SequenceByte, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = kInterrupt;
  for (int c = 0x20; c < 0x40; ++c) table[static_cast<size_t>(c)] = kOther;
  for (char c : LineView("0123456789;")) table[static_cast<uint8_t>(c)] = kNumber;
  return table;
}();

// The bytes that show when drawn on a black background: all but a space,
// NUL and 0xFF, which a reader shows as blanks.
constexpr auto kShowsOnBlack = [] {
  std::array<bool, 256> table{};
  table.fill(true);
  table[' '] = table[0x00] = table[0xFF] = false;
  return table;
}();

void NoteHighestRow() {
  if (drawState.cursorRow > drawState.highestRow) drawState.highestRow = drawState.cursorRow;
}

// The row below `row`: a row far below the screen stays there, never wraps
// around 16 bits back into it, however many lines follow.
int16_t RowBelow(int16_t row) { return row < INT16_MAX ? static_cast<int16_t>(row + 1) : row; }

// Draws the ordinary bytes from `from` up to the next ESC or the end of the
// line at the cursor, wrapping after column 80, and returns where it
// stopped. The cursor and the row's stored cells are kept in locals while
// it runs: this is the loop every byte of text goes through.
size_t DrawText(LineView line, size_t from) {
  int16_t column = drawState.cursorColumn;
  int16_t row = drawState.cursorRow;
  int16_t highest = drawState.highestRow > row ? drawState.highestRow : row;
  int16_t lastShown = drawState.lastShownRow;
  const int attribute = drawState.currentAttribute << 8;
  // On a background other than black every character shows.
  const int onColour = (attribute & 0xF000) != 0;
  const auto rows = static_cast<unsigned>(screenGrid.rows);
  Cell* cells = static_cast<unsigned>(row) <= rows ? RowForStore(row) : nullptr;
  int rowShows = 0;  // a character that shows was drawn on the row
  bool wrapped = false;
  size_t at = from;
  for (; at < line.size() && line[at] != kEscape; ++at) {
    const auto byte = static_cast<uint8_t>(line[at]);
    if (cells != nullptr && static_cast<unsigned>(column - 1) < kGridColumns) {
      cells[column] = static_cast<Cell>((attribute | byte) ^ kBlankCell);
      if (rowShows == 0) rowShows = onColour | kShowsOnBlack[byte];
    } else if (cells != nullptr && column == 0) {
      // Column 0 holds what is drawn there, which never shows.
      cells[0] = static_cast<Cell>((attribute | byte) ^ kBlankCell);
    }
    column = static_cast<int16_t>(column + 1);
    wrapped = column > kGridColumns;
    if (wrapped) {
      if (rowShows && row > lastShown) lastShown = row;
      rowShows = 0;
      column = 1;
      row = RowBelow(row);
      if (row > highest) highest = row;
      cells = static_cast<unsigned>(row) <= rows ? RowForStore(row) : nullptr;
    }
  }
  if (rowShows && row > lastShown) lastShown = row;
  drawState.cursorColumn = column;
  drawState.cursorRow = row;
  drawState.highestRow = highest;
  drawState.lastShownRow = lastShown;
  drawState.cursorWrapped = wrapped;
  return at;
}

// ESC [ and what follows up to the final byte: the first byte outside
// 0x20..0x3F. Only a sequence whose parameters are digits and ";" is
// carried out; one with any other parameter or intermediate byte is passed
// over whole. A control byte before the final byte abandons the sequence
// and is read as usual, and so does the line end. Returns where reading
// goes on.
size_t ReadControlSequence(LineView line, size_t at) {
  const size_t start = at;
  // Digits and ";" first, as nearly every sequence of art is made of them.
  while (at < line.size() && kSequenceBytes[static_cast<uint8_t>(line[at])] == kNumber) ++at;
  bool numbers = true;
  for (; at < line.size(); ++at) {
    const SequenceByte kind = kSequenceBytes[static_cast<uint8_t>(line[at])];
    if (kind == kFinal) {
      if (numbers) DispatchSequence(static_cast<uint8_t>(line[at]), line.substr(start, at - start));
      return at + 1;
    }
    if (kind == kInterrupt) return at;
    if (kind == kOther) numbers = false;
  }
  return at;
}

// A string (ESC ], P, X, ^ or _ and what follows): it ends after a BEL,
// before an ESC, which begins the next escape (ESC \ ends a string that
// way), or at the line end.
size_t PassOverString(LineView line, size_t at) {
  for (; at < line.size(); ++at) {
    if (line[at] == kBell) return at + 1;
    if (line[at] == kEscape) return at;
  }
  return at;
}

// What follows an ESC other than "[", as a terminal frames it; returns
// where reading goes on. `at` is the byte after the ESC.
size_t ReadEscape(LineView line, size_t at) {
  // An ESC at the end of the line is dropped.
  if (at == line.size()) return at;
  const auto next = static_cast<uint8_t>(line[at]);
  if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_') return PassOverString(line, at + 1);
  if (next == '7') {  // DECSC, as ESC[s
    SaveCursor({});
    return at + 1;
  }
  if (next == '8') {  // DECRC, as ESC[u
    RestoreCursor({});
    return at + 1;
  }
  if (next >= 0x20 && next <= 0x2F) {
    // Intermediate bytes, then one more byte (ESC ( B, ESC # 8).
    while (at < line.size() && static_cast<uint8_t>(line[at]) >= 0x20 && static_cast<uint8_t>(line[at]) <= 0x2F) ++at;
    return at < line.size() ? at + 1 : at;
  }
  // One more byte (ESC c, ESC M): passed over. Any other byte (a control,
  // or one above 0x7E) is read as usual, and the ESC before it is dropped.
  if (next >= 0x30 && next <= 0x7E) return at + 1;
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
  } else if (finalByte == 'G') {  // CHA
    CursorColumn(parameters);
  } else if (finalByte == 'd') {  // VPA
    CursorRow(parameters);
  } else if (finalByte == 's') {  // save the cursor
    SaveCursor(parameters);
  } else if (finalByte == 'u') {  // restore it
    RestoreCursor(parameters);
  } else if (finalByte == 'K') {  // EL
    EraseInLine(parameters);
  } else if (finalByte == 'J') {  // ED
    EraseInDisplay(parameters);
  } else if (finalByte == 't') {  // PabloDraw's 24-bit colour
    SelectTrueColour(parameters);
  }
}

void ScanLine(LineView line) {
  size_t scanIndex = 0;
  const size_t length = line.size();
  while (scanIndex < length) {
    if (line[scanIndex] != kEscape) {
      scanIndex = DrawText(line, scanIndex);
      continue;
    }
    const bool wrapped = drawState.cursorWrapped;
    const int16_t column = drawState.cursorColumn;
    const int16_t row = drawState.cursorRow;
    // ESC [ is read here, as nearly every escape of art is one.
    const size_t next = scanIndex + 1;
    scanIndex = next < length && line[next] == '[' ? ReadControlSequence(line, next + 1) : ReadEscape(line, next);
    // An escape that moves the cursor to another cell takes the place of
    // the wrap before it: the line end then adds its row.
    if (wrapped && (drawState.cursorColumn != column || drawState.cursorRow != row)) drawState.cursorWrapped = false;
    NoteHighestRow();
  }
}

void ScanAnsiFile(TextFile& ansiFile, TextConsole& console, bool showDots) {
  LineText line;
  // Every line is read: what lands below the last row is dropped, and what
  // a cursor move brings back up is drawn.
  while (!AtEnd(ansiFile)) {
    ReadLine(ansiFile, line);
    if (showDots) {
      WriteText(console, ".");
      Flush(console);
    }
    ScanLine(line);
    // A line end adds a row, an empty line too, unless the wrap after the
    // line's last character took it.
    if (!drawState.cursorWrapped) drawState.cursorRow = RowBelow(drawState.cursorRow);
    drawState.cursorWrapped = false;
    NoteHighestRow();
    drawState.cursorColumn = 1;
  }
}

}  // namespace kromatix
