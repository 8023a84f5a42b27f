#pragma once

#include <cstdint>

#include "textio/text_file.h"

namespace kromatix {

// Asks how many columns to convert (79 by default, 80 at most) and writes
// rows 1..rowCount of the screen grid to the PCB file, one CR LF line per
// row, with an @X code before every character whose attribute differs from
// the last one written. Each character is shown on the console in its own
// colours as it is converted.
void WritePcbFile(TextFile& pcbFile, int16_t rowCount);

}  // namespace kromatix
