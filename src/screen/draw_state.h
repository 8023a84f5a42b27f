#pragma once

#include <cstdint>

namespace kromatix {

// The one drawing state shared by the scanner, its commands and the PCB
// writer. The cursor and row fields are signed 16-bit: every step stores its
// result here, wrapping as 16-bit two's complement, before it is compared.
struct DrawState {
  int16_t cursorColumn;
  int16_t cursorRow;
  uint8_t foreground;        // colour number 0..15 chosen by the colour codes
  uint8_t background;        // colour number 0..15 chosen by the colour codes
  bool bold;                 // brightens a foreground below 8
  bool blink;                // brightens a background below 8 (the blink bit)
  bool reverse;              // foreground and background swapped
  uint8_t currentAttribute;  // given to drawn characters; later the last code written
  int16_t highestRow;        // largest cursorRow seen during the scan
  // The last character drawn wrapped the cursor to the next row (it filled
  // column 80, or stood beyond it) and nothing has moved the cursor since:
  // that wrap is the line's row advance, so its line end adds no row.
  bool cursorWrapped;
  // The largest row where a character that shows was drawn (in columns
  // 1..80 of the screen's rows): anything but a space, NUL or 0xFF, or any
  // character on a background other than black. 0 when there is none.
  int16_t lastShownRow;
  bool nearestColours;  // a colour beyond the 16 was drawn as its nearest PC colour
  int16_t savedColumn;  // where ESC[s saved the cursor (1, 1 until then)
  int16_t savedRow;
};

// One per thread: files converted at the same time each draw on their own.
extern thread_local constinit DrawState drawState;

}  // namespace kromatix
