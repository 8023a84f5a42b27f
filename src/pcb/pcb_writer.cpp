#include "pcb/pcb_writer.h"

#include "common/line_text.h"
#include "common/parameter_value.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/console/text_console.h"

namespace kromatix {

namespace {

// Each converted column is at most a 4-byte code and its character.
inline constexpr size_t kLongestRow = 5 * kGridColumns;

}  // namespace

int16_t AskColumnCount(TextConsole& console) {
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

namespace {

// Shows one row on the console in its own colours, from the colours it was
// left in (`shown`).
void PreviewRow(TextConsole& console, GridRow cells, int16_t columnCount, uint8_t& shown) {
  for (int column = 1; column <= columnCount; ++column) {
    const Cell cell = cells[column];
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    if (attribute != shown) {
      shown = attribute;
      SetForeground(console, attribute % 16);
      SetBackground(console, attribute / 16);
    }
    WriteChar(console, static_cast<uint8_t>(cell & 0xFF));
    Flush(console);
  }
  // At 80 columns the console has moved to the next line by itself.
  if (columnCount < kGridColumns) EndLine(console);
}

// The columns of a row worth writing at 80 columns: up to its last cell
// that is not a space in light grey.
int WrittenColumns(GridRow cells) {
  int end = kGridColumns;
  while (end > 0 && cells[end] == kBlankCell) --end;
  return end;
}

// Appends a cell: its code when the attribute changes, then its character.
size_t AppendCell(char* rowText, size_t rowLength, Cell cell, uint8_t& current) {
  const auto attribute = static_cast<uint8_t>(cell >> 8);
  if (attribute != current) {
    current = attribute;
    rowText[rowLength++] = '@';
    rowText[rowLength++] = 'X';
    rowText[rowLength++] = HexDigits[attribute / 16];
    rowText[rowLength++] = HexDigits[attribute % 16];
  }
  rowText[rowLength++] = static_cast<char>(cell & 0xFF);
  return rowLength;
}

}  // namespace

void WritePcbFile(TextFile& pcbFile, int16_t rowCount, int16_t columnCount, TextConsole& console, bool preview) {
  // Only the grid's own rows and columns are ever read.
  if (rowCount > screenGrid.rows) rowCount = static_cast<int16_t>(screenGrid.rows);
  if (columnCount > kGridColumns) columnCount = kGridColumns;
  const bool fullWidth = columnCount == kGridColumns;
  char rowText[kLongestRow];
  // The attribute is carried from row to row: a code is written only where
  // the attribute really changes from what the reader shows.
  uint8_t current = kReaderStartAttribute;
  uint8_t shown = kReaderStartAttribute;
  bool lastReachedEnd = false;  // the row before filled column 80
  for (int row = 1; row <= rowCount; ++row) {
    const GridRow cells = RowCells(row);
    if (preview) PreviewRow(console, cells, columnCount, shown);
    const int written = fullWidth ? WrittenColumns(cells) : columnCount;
    size_t rowLength = 0;
    for (int column = 1; column <= written; ++column) {
      rowLength = AppendCell(rowText, rowLength, cells[column], current);
    }
    // A reader that waits for the next character after column 80 wraps
    // only on a character, not on a line end.
    if (written == 0 && lastReachedEnd) rowLength = AppendCell(rowText, rowLength, kBlankCell, current);
    WriteText(pcbFile, LineView(rowText, rowLength));
    lastReachedEnd = fullWidth && written == kGridColumns;
    if (!lastReachedEnd) EndLine(pcbFile);
  }
  drawState.currentAttribute = current;
}

}  // namespace kromatix
