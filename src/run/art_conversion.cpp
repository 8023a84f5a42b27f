#include "run/art_conversion.h"

#include "ansi/line_scanner.h"
#include "pcb/pcb_writer.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/text_console.h"

namespace kromatix {

int16_t ReportLineCount(bool artCut) {
  EndLine(userConsole);
  int16_t rowCount = static_cast<int16_t>(drawState.highestRow - 1);
  if (rowCount > kGridRows || artCut) {
    WriteText(userConsole, "MAXiMUM ");
    WriteNumber(userConsole, kGridRows);
    WriteText(userConsole, " liNES !!!!");
    rowCount = kGridRows;
  } else {
    // A file with no lines, or one whose cursor never left row 0.
    if (rowCount < 0) rowCount = 0;
    WriteNumber(userConsole, rowCount);
    WriteText(userConsole, " liNES !");
  }
  EndLine(userConsole);
  return rowCount;
}

ConversionResult ConvertArt(TextFile& ansiFile, TextFile& pcbFile, const ConversionChoices& choices) {
  InitScreen();
  ConversionResult result;
  // A console that nobody sees stays muted throughout.
  const bool unseen = userConsole.muted;
  try {
    userConsole.muted = unseen || !choices.showScan;
    result.artCut = ScanAnsiFile(ansiFile);
    PassOverUnreadInput(ansiFile);
    result.rowCount = ReportLineCount(result.artCut);
    userConsole.muted = unseen;
    const int16_t columnCount = choices.columnCount == kAskColumnCount ? AskColumnCount() : choices.columnCount;
    userConsole.muted = unseen || !choices.showPreview;
    WritePcbFile(pcbFile, result.rowCount, columnCount);
  } catch (...) {
    // A failed file leaves the console as the next file expects it.
    userConsole.muted = unseen;
    throw;
  }
  userConsole.muted = unseen;
  return result;
}

}  // namespace kromatix
