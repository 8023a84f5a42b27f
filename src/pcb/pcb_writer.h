#pragma once

#include <cstdint>

#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {

inline constexpr int16_t kDefaultColumns = 79;

// Asks on the console how many columns to convert: Enter is 79, any answer
// is read as a number (not a number: 0) and kept at 80 at most.
int16_t AskColumnCount(TextConsole& console);

// The attribute every reader of a PCB file starts in.
inline constexpr uint8_t kReaderStartAttribute = 0x07;

// Writes rows 1..rowCount of the screen grid to the PCB file, columns
// 1..columnCount of each (none when it is 0 or less), with an @X code
// before every character whose attribute differs from the last one written
// (starting from the reader's light grey). Each row is one CR LF line,
// except at 80 columns, where a row is written so that a reader that wraps
// as soon as column 80 is written and one that waits for the next
// character both show it in place: its trailing spaces in light grey are
// left out; a row that still reaches column 80 gets no CR LF, as the
// reader's own wrap ends it; and an empty row after such a row is written
// as one space, so that a waiting reader wraps before the next line end.
// With `preview`, each character is shown on `console` in its own colours
// as it is converted, every column of every row, as before; without it no
// preview is built.
// The drawing state's currentAttribute ends as the last attribute written.
void WritePcbFile(TextFile& pcbFile, int16_t rowCount, int16_t columnCount, TextConsole& console, bool preview);

}  // namespace kromatix
