#pragma once

#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {

// Shows a PCB file the way a bulletin board shows it to its callers: each
// "@X" followed by two upper-case hexadecimal digits (background, then
// foreground) switches the colour, and every other byte is shown as art,
// through the console's colour and glyph rules. Each line of the file is
// one screen line: a line of exactly 80 characters adds no empty line, a
// longer one breaks after column 80.
void ShowPcbFile(TextFile& pcbFile, TextConsole& shown);

}  // namespace kromatix
