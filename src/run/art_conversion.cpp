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

}  // namespace

int RowsOfArt() {
  // A status line drawn at row 24 before the cursor went home is art too;
  // a background an erase painted, or blanks on black, are not.
  const int ended = drawState.highestRow - 1;
  return ended > drawState.lastShownRow ? ended : drawState.lastShownRow;
}

int16_t ReportLineCount(int rowsOfArt, int16_t rows, TextConsole& console, bool shown) {
  const bool atLimit = rowsOfArt > rows;
  // A file with no lines, or one whose cursor never left row 0.
  const int16_t rowCount = atLimit ? rows : static_cast<int16_t>(rowsOfArt < 0 ? 0 : rowsOfArt);
  if (!shown) return rowCount;
  EndLine(console);
  if (atLimit) {
    WriteText(console, "MAXiMUM ");
    WriteNumber(console, rows);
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
  InitScreen(choices.rows);
  ConversionResult result;
  result.rows = static_cast<int16_t>(screenGrid.rows);
  EndArtAtSauceRecord(ansiFile);
  ScanAnsiFile(ansiFile, console, choices.showScan);
  LineText trailer;
  PassOverUnreadInput(ansiFile, kSauceRecordSize, trailer);
  result.drawnWidth = DrawnWidth(ReadSauceRecord(trailer));
  const int rowsOfArt = RowsOfArt();
  result.artCut = rowsOfArt > result.rows;
  result.nearestColours = drawState.nearestColours;
  result.rowCount = ReportLineCount(rowsOfArt, result.rows, console, choices.showScan);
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
  if (result.nearestColours) WriteMessageLine(console, shown + "colours beyond the 16 shown as the nearest PC colour");
  if (result.artCut) WriteMessageLine(console, shown + "cut at " + std::to_string(result.rows) + " rows");
}

}  // namespace kromatix
