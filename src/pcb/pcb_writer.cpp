#include "pcb/pcb_writer.h"

#include "common/line_text.h"
#include "common/parameter_value.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/text_console.h"

namespace kromatix {

namespace {

// Each converted column is at most a 4-byte code and its character.
inline constexpr size_t kLongestRow = 5 * kGridColumns;

}  // namespace

int16_t AskColumnCount() {
  WriteText(userConsole, "** REAdY tO CONVERt **      ");
  EndLine(userConsole);
  WriteText(userConsole, "NUMbER Of COlUMNS tO CONVERt ? (ENtER=79) ");
  Flush(userConsole);
  LineText answer;
  ReadLine(userConsole, answer);
  if (answer.empty()) return kDefaultColumns;
  const int16_t columns = ParameterValue(answer);
  return columns > kGridColumns ? static_cast<int16_t>(kGridColumns) : columns;
}

void WritePcbFile(TextFile& pcbFile, int16_t rowCount, int16_t columnCount) {
  // Only the grid's own rows and columns are ever read.
  if (rowCount > kGridRows) rowCount = kGridRows;
  if (columnCount > kGridColumns) columnCount = kGridColumns;
  char rowText[kLongestRow];
  // Nobody sees a muted console's preview, so it is not built at all.
  const bool preview = !userConsole.muted;
  // The attribute is carried over from the scan and from row to row: a code
  // is written only where the attribute really changes. The last one
  // written is kept in a local while the rows are built, and handed back to
  // the drawing state at the end.
  uint8_t current = drawState.currentAttribute;
  bool changed = false;
  for (int row = 1; row <= rowCount; ++row) {
    size_t rowLength = 0;
    for (int column = 1; column <= columnCount; ++column) {
      const Cell cell = GridCell(column, row);
      const auto attribute = static_cast<uint8_t>(cell >> 8);
      if (attribute != current) {
        current = attribute;
        changed = true;
        if (preview) {
          SetForeground(userConsole, attribute % 16);
          SetBackground(userConsole, attribute / 16);
        }
        rowText[rowLength++] = '@';
        rowText[rowLength++] = 'X';
        rowText[rowLength++] = HexDigits[attribute / 16];
        rowText[rowLength++] = HexDigits[attribute % 16];
      }
      const auto character = static_cast<uint8_t>(cell & 0xFF);
      if (preview) {
        WriteChar(userConsole, character);
        Flush(userConsole);
      }
      rowText[rowLength++] = static_cast<char>(character);
    }
    WriteText(pcbFile, LineView(rowText, rowLength));
    EndLine(pcbFile);
    // At 80 columns the console has moved to the next line by itself.
    if (columnCount < kGridColumns) EndLine(userConsole);
  }
  if (changed) {
    drawState.currentAttribute = current;
    drawState.background = current / 16;
    drawState.foreground = current % 16;
  }
}

}  // namespace kromatix
