#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {

// Draws the whole ANSI file into the screen grid, one line at a time, and,
// with `showDots`, shows a dot on `console` for every line read. Stops at
// the end of the file (or a Ctrl-Z) or at the first line boundary below row
// 350; returns true when it stopped there with lines of the file still
// unread, that is when the art is cut at the last row.
bool ScanAnsiFile(TextFile& ansiFile, TextConsole& console, bool showDots);

// Draws one line: ordinary bytes at the cursor, escape sequences cut out and
// handed to their command.
void ScanLine(LineView line);

// Runs the command named by a sequence's final byte; other bytes are ignored.
void DispatchSequence(uint8_t finalByte, LineView parameters);

}  // namespace kromatix
