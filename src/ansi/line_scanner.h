#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {

// Draws the whole ANSI file into the screen grid, one line at a time, up to
// the end of the art: the end of the file, a Ctrl-Z, or its SAUCE record.
// With `showDots`, shows a dot on `console` for every line read.
void ScanAnsiFile(TextFile& ansiFile, TextConsole& console, bool showDots);

// Draws one line: ordinary bytes at the cursor; escapes framed as ECMA-48
// frames them, control sequences handed to their command, the rest passed
// over.
void ScanLine(LineView line);

// Runs the command named by a sequence's final byte; other bytes are ignored.
void DispatchSequence(uint8_t finalByte, LineView parameters);

}  // namespace kromatix
