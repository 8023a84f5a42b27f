#pragma once

#include <cstdint>

#include "textio/text_file.h"

namespace kromatix {

inline constexpr int16_t kDefaultColumns = 79;

// Asks on the console how many columns to convert: Enter is 79, any answer
// is read as a number (not a number: 0) and kept at 80 at most.
int16_t AskColumnCount();

// Writes rows 1..rowCount of the screen grid to the PCB file, columns
// 1..columnCount of each (none when it is 0 or less), one CR LF line per
// row, with an @X code before every character whose attribute differs from
// the last one written. Each character is shown on the console in its own
// colours as it is converted.
void WritePcbFile(TextFile& pcbFile, int16_t rowCount, int16_t columnCount);

}  // namespace kromatix
