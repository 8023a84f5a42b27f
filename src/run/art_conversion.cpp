#include "run/art_conversion.h"

#include <string>

#include "ansi/line_scanner.h"
#include "ansi/sauce_record.h"
#include "pcb/pcb_writer.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/text_console.h"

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

int16_t ReportLineCount(int rowsOfArt, int16_t rows) {
  EndLine(userConsole);
  int16_t rowCount = rows;
  if (rowsOfArt > rows) {
    WriteText(userConsole, "MAXiMUM ");
    WriteNumber(userConsole, rows);
    WriteText(userConsole, " liNES !!!!");
  } else {
    // A file with no lines, or one whose cursor never left row 0.
    rowCount = static_cast<int16_t>(rowsOfArt < 0 ? 0 : rowsOfArt);
    WriteNumber(userConsole, rowCount);
    WriteText(userConsole, " liNES !");
  }
  EndLine(userConsole);
  return rowCount;
}

ConversionResult ConvertArt(TextFile& ansiFile, TextFile& pcbFile, const ConversionChoices& choices) {
  InitScreen(choices.rows);
  ConversionResult result;
  result.rows = static_cast<int16_t>(screenGrid.rows);
  // A console that nobody sees stays muted throughout.
  const bool unseen = userConsole.muted;
  int16_t columnCount = 0;
  try {
    userConsole.muted = unseen || !choices.showScan;
    EndArtAtSauceRecord(ansiFile);
    ScanAnsiFile(ansiFile);
    LineText trailer;
    PassOverUnreadInput(ansiFile, kSauceRecordSize, trailer);
    result.drawnWidth = DrawnWidth(ReadSauceRecord(trailer));
    const int rowsOfArt = RowsOfArt();
    result.artCut = rowsOfArt > result.rows;
    result.nearestColours = drawState.nearestColours;
    result.rowCount = ReportLineCount(rowsOfArt, result.rows);
    userConsole.muted = unseen;
    columnCount = choices.columnCount == kAskColumnCount ? AskColumnCount() : choices.columnCount;
    userConsole.muted = unseen || !choices.showPreview;
    WritePcbFile(pcbFile, result.rowCount, columnCount);
  } catch (...) {
    // A failed file leaves the console as the next file expects it.
    userConsole.muted = unseen;
    throw;
  }
  userConsole.muted = unseen;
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
