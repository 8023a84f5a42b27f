#include "run/art_conversion.h"

#include <string>

#include "ansi/line_scanner.h"
#include "ansi/sauce_record.h"
#include "pcb/pcb_writer.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/console/text_console.h"

namespace kromatix {

namespace {

// Whether any converted row holds something in column 80 other than a
// space in light grey.
bool Column80HoldsArt(int16_t rowCount) {
  for (int row = 1; row <= rowCount; ++row) {
    if (GridCell(kGridColumns, row) != kBlankCell) return true;
  }
  return false;
}

// The lowest row that holds anything but blanks, 0 when none does.
int16_t LowestRowWithArt() {
  const int last = screenGrid.rowsUsed - 1 < kGridRows ? screenGrid.rowsUsed - 1 : kGridRows;
  for (int row = last; row >= 1; --row) {
    for (int column = 1; column <= kGridColumns; ++column) {
      if (GridCell(column, row) != kBlankCell) return static_cast<int16_t>(row);
    }
  }
  return 0;
}

}  // namespace

int16_t ReportLineCount(bool artCut, TextConsole& console, bool shown) {
  // The row the scan ended below, or a lower row that a cursor move drew
  // on and left (a status line drawn at row 24 before the cursor went
  // home): every row that holds art is converted.
  int16_t rowCount = static_cast<int16_t>(drawState.highestRow - 1);
  const int16_t lowestArt = LowestRowWithArt();
  if (lowestArt > rowCount) rowCount = lowestArt;
  const bool atLimit = rowCount > kGridRows || artCut;
  if (atLimit) rowCount = kGridRows;
  // A file with no lines, or one whose cursor never left row 0.
  if (rowCount < 0) rowCount = 0;
  if (!shown) return rowCount;
  EndLine(console);
  if (atLimit) {
    WriteText(console, "MAXiMUM ");
    WriteNumber(console, kGridRows);
    WriteText(console, " liNES !!!!");
  } else {
    WriteNumber(console, rowCount);
    WriteText(console, " liNES !");
  }
  EndLine(console);
  return rowCount;
}

ConversionResult ConvertArt(TextFile& ansiFile, TextFile& pcbFile, const ConversionChoices& choices,
                            TextConsole& console) {
  InitScreen();
  ConversionResult result;
  result.artCut = ScanAnsiFile(ansiFile, console, choices.showScan);
  LineText trailer;
  PassOverUnreadInput(ansiFile, kSauceRecordSize, trailer);
  result.drawnWidth = DrawnWidth(ReadSauceRecord(trailer));
  result.rowCount = ReportLineCount(result.artCut, console, choices.showScan);
  const int16_t columnCount = choices.columnCount == kAskColumnCount ? AskColumnCount(console) : choices.columnCount;
  // A console that nobody sees is shown no preview, and none is built.
  WritePcbFile(pcbFile, result.rowCount, columnCount, console, choices.showPreview && !console.muted);
  result.column80Lost = columnCount < kGridColumns && Column80HoldsArt(result.rowCount);
  return result;
}

void ShowArtWarnings(LineView name, const ConversionResult& result, TextConsole& console) {
  const LineText shown = "kromatix: " + LineText(name) + ": ";
  if (result.drawnWidth > kGridColumns) {
    WriteMessageLine(console,
                     shown + "drawn for " + std::to_string(result.drawnWidth) + " columns; columns past 80 wrap");
  }
  if (result.column80Lost) WriteMessageLine(console, shown + "column 80 not converted (-c 80 keeps it)");
  if (result.artCut) WriteMessageLine(console, shown + "cut at 350 rows");
}

}  // namespace kromatix
