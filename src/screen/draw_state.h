#pragma once

#include <cstdint>

namespace kromatix {

// The one drawing state shared by the scanner, its commands and the PCB
// writer. The cursor and row fields are signed 16-bit: every step stores its
// result here, wrapping as 16-bit two's complement, before it is compared.
struct DrawState {
  int16_t cursorColumn;
  int16_t cursorRow;
  uint8_t foreground;        // colour number; the writer stores 0..15 here
  uint8_t background;        // colour number 0..7
  uint8_t intensity;         // 1 normal, 2 bold, 3 blink
  uint8_t currentAttribute;  // given to drawn characters; later the last code written
  int16_t highestRow;        // largest cursorRow seen during the scan
  bool lineOpen;             // the line being read still owes a row advance
};

// One per thread: files converted at the same time each draw on their own.
extern thread_local constinit DrawState drawState;

}  // namespace kromatix
