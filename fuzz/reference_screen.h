#pragma once

#include <cstdint>
#include <string_view>

namespace kromatix_fuzz {

// A second, plain model of drawing an ANSI file into the 81 x 351 screen,
// written from the drawing rules, against which the converter's own grid
// and drawing state are compared cell by cell. Stores outside columns 0..80
// and rows 0..350 are dropped here, so a converter store that lands on any
// other cell (a column past 80 spilling into the next row, say) shows up as
// a difference.
struct ReferenceScreen {
  uint16_t cells[351][81];
  int16_t column;
  int16_t row;
  uint8_t foreground;
  uint8_t background;
  bool bold;
  bool blink;
  bool reverse;
  uint8_t attribute;
  int16_t highestRow;
  bool lineOpen;
  int16_t savedColumn;
  int16_t savedRow;
  long linesRead;
  bool cut;  // stopped below row 350 with lines left unread
};

// Draws the whole of `ansi`, as read line by line (each line ended by CR LF,
// CR or LF) up to its end or a Ctrl-Z, stopping at the first line boundary
// below row 350. Lines are taken whole:
// the inputs given here are far shorter than the longest line the
// converter keeps.
void ReferenceScan(std::string_view ansi, ReferenceScreen& screen);

}  // namespace kromatix_fuzz
