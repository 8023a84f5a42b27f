#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kromatix_fuzz {

// A second, plain model of drawing an ANSI file into a screen of 81
// columns and rows + 1 rows, written from the drawing rules, against which
// the converter's own grid and drawing state are compared cell by cell.
// Stores outside columns 0..80 and rows 0..rows are dropped here, so a
// converter store that lands on any other cell (a column past 80 spilling
// into the next row, say) shows up as a difference.
struct ReferenceScreen {
  int rows = 350;
  std::vector<uint16_t> cells;  // row * 81 + column
  int16_t column;
  int16_t row;
  uint8_t foreground;
  uint8_t background;
  bool bold;
  bool blink;
  bool reverse;
  uint8_t attribute;
  int16_t highestRow;
  bool wrapped;   // the last character drawn wrapped, and the cursor stayed there since
  int lastShown;  // the last row where a character that shows was drawn
  bool nearest;   // a colour beyond the 16 was drawn as a PC colour it is not
  int16_t savedColumn;
  int16_t savedRow;
  long linesRead;

  uint16_t Cell(int c, int r) const { return cells[static_cast<size_t>(r) * 81 + static_cast<size_t>(c)]; }
};

// Draws the whole of `ansi` on a screen of `rows` rows, as read line by
// line (each line ended by CR LF, CR or LF) up to its end, a Ctrl-Z, or
// the SAUCE record at its end. Lines are taken whole: the inputs given here
// are far shorter than the longest line the converter keeps.
void ReferenceScan(std::string_view ansi, int rows, ReferenceScreen& screen);

}  // namespace kromatix_fuzz
