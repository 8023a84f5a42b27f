#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "screen/screen_grid.h"

namespace kromatix {

// A whole conversion with every file and the console held in memory, for
// the tests, the benchmarks and the fuzz targets.
struct MemoryConversion {
  LineText pcb;      // the PCB file's bytes
  LineText console;  // everything shown, answer echoes included
  int16_t rowCount = 0;
};

// Scans `ansi` on a screen of `rows` rows, reports the line count and
// writes the PCB file, answering the column question with `columnAnswer`.
// The screen grid and drawing state are left as the conversion left them.
void ConvertInMemory(LineView ansi, LineView columnAnswer, MemoryConversion& result, int16_t rows = kDialogueRows);

}  // namespace kromatix
