#include "pcb/pcb_show.h"

#include <cstdint>

#include "common/line_text.h"

namespace kromatix {

namespace {

// The value of an upper-case hexadecimal digit, or -1.
int CodeDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Draws one PCB line: colour codes change the colours, the rest is art.
void ShowLine(LineView line, TextConsole& shown) {
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == '@' && at + 3 < line.size() && line[at + 1] == 'X') {
      const int background = CodeDigit(line[at + 2]);
      const int foreground = CodeDigit(line[at + 3]);
      if (background >= 0 && foreground >= 0) {
        SetForeground(shown, foreground);
        SetBackground(shown, background);
        at += 4;
        continue;
      }
    }
    WriteChar(shown, static_cast<uint8_t>(line[at]));
    ++at;
  }
  EndRow(shown);
}

}  // namespace

void ShowPcbFile(TextFile& pcbFile, TextConsole& shown) {
  LineText line;
  while (!AtEnd(pcbFile)) {
    ReadLine(pcbFile, line);
    ShowLine(line, shown);
  }
}

}  // namespace kromatix
