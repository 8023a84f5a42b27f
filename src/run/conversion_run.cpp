#include "run/conversion_run.h"

#include "ansi/line_scanner.h"
#include "common/line_text.h"
#include "pcb/pcb_writer.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"
#include "textio/failure_stop.h"
#include "textio/text_console.h"
#include "textio/text_file.h"

namespace kromatix {

namespace {

LineText AskName(const char* prompt) {
  WriteText(console, prompt);
  Flush(console);
  LineText name;
  ReadLine(console, name);
  return name;
}

void ShowBanner() {
  WriteText(console, "- KROMATIX - bY VELDRUNE");
  EndLine(console);
  WriteText(console, "(C) 1996-2026 - ANSi tO PCB CONVERtER - VERSiON 2.00 fiNAl ");
  EndLine(console);
  EndLine(console);
}

}  // namespace

int16_t ReportLineCount(bool artCut) {
  EndLine(console);
  int16_t rowCount = static_cast<int16_t>(drawState.highestRow - 1);
  if (rowCount > kGridRows || artCut) {
    WriteText(console, "MAXiMUM ");
    WriteNumber(console, kGridRows);
    WriteText(console, " liNES !!!!");
    rowCount = kGridRows;
  } else {
    // A file with no lines, or one whose cursor never left row 0.
    if (rowCount < 0) rowCount = 0;
    WriteNumber(console, rowCount);
    WriteText(console, " liNES !");
  }
  EndLine(console);
  return rowCount;
}

int RunConversion() {
  InitScreen();
  OpenConsole(console);
  InstallSignalHandlers();
  ShowBanner();
  const LineText ansiName = AskName("nom de l'ansi [chemin+ext]: ");
  const LineText pcbName = AskName("nom du pcb [chemin+ext]: ");
  WriteText(console, "SCAN FILE .... WAIT ....");
  Flush(console);

  TextFile ansiFile;
  TextFile pcbFile;
  OpenForReading(ansiFile, ansiName);
  CreateForWriting(pcbFile, pcbName);

  const bool artCut = ScanAnsiFile(ansiFile);
  PassOverUnreadInput(ansiFile);
  const int16_t rowCount = ReportLineCount(artCut);
  WritePcbFile(pcbFile, rowCount);

  CloseFile(ansiFile);
  EndLine(console);
  // Storing the PCB file is the last thing that can fail: everything the
  // console still owes goes out first, and a failure after the store could
  // no longer leave the old file as it was.
  DeliverPending(console);
  CloseFile(pcbFile);
  WriteText(console, "bY VELDRUNE . ENJOY thiS GOOd PROG !");
  EndLine(console);
  CloseConsoleQuietly(console);
  return 0;
}

}  // namespace kromatix
