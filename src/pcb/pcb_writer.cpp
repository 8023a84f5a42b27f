#include "pcb/pcb_writer.h"

#include "common/line_text.h"
#include "common/parameter_value.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/text_console.h"

namespace kromatix {

namespace {

inline constexpr int16_t kDefaultColumns = 79;
// Each converted column is at most a 4-byte code and its character.
inline constexpr size_t kLongestRow = 5 * kGridColumns;

int16_t AskColumnCount() {
  WriteText(console, "** REAdY tO CONVERt **      ");
  EndLine(console);
  WriteText(console, "NUMbER Of COlUMNS tO CONVERt ? (ENtER=79) ");
  Flush(console);
  LineText answer;
  ReadLine(console, answer);
  if (answer.empty()) return kDefaultColumns;
  const int16_t columns = ParameterValue(answer);
  return columns > kGridColumns ? static_cast<int16_t>(kGridColumns) : columns;
}

}  // namespace

void WritePcbFile(TextFile& pcbFile, int16_t rowCount) {
  const int16_t columnCount = AskColumnCount();
  // The attribute is carried over from the scan and from row to row: a code
  // is written only where the attribute really changes.
  char rowText[kLongestRow];
  for (int row = 1; row <= rowCount; ++row) {
    size_t rowLength = 0;
    for (int column = 1; column <= columnCount; ++column) {
      const uint8_t attribute = CellAttribute(column, row);
      if (attribute != drawState.currentAttribute) {
        drawState.currentAttribute = attribute;
        drawState.background = attribute / 16;
        drawState.foreground = attribute % 16;
        SetForeground(console, drawState.foreground);
        SetBackground(console, drawState.background);
        rowText[rowLength++] = '@';
        rowText[rowLength++] = 'X';
        rowText[rowLength++] = HexDigits[drawState.background];
        rowText[rowLength++] = HexDigits[drawState.foreground];
      }
      const uint8_t character = CellCharacter(column, row);
      WriteChar(console, character);
      Flush(console);
      rowText[rowLength++] = static_cast<char>(character);
    }
    WriteText(pcbFile, LineView(rowText, rowLength));
    EndLine(pcbFile);
    // At 80 columns the console has moved to the next line by itself.
    if (columnCount < kGridColumns) EndLine(console);
  }
}

}  // namespace kromatix
