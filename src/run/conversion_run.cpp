#include "run/conversion_run.h"

#include <new>

#include "common/line_text.h"
#include "kromatix_version.h"
#include "run/art_conversion.h"
#include "textio/system/failure_stop.h"
#include "textio/system/interrupts.h"
#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {

namespace {

LineText AskName(const char* prompt) {
  WriteText(userConsole, prompt);
  Flush(userConsole);
  LineText name;
  ReadLine(userConsole, name);
  return name;
}

void ShowBanner() {
  WriteText(userConsole, "- KROMATIX - bY VELDRUNE");
  EndLine(userConsole);
  WriteText(userConsole, "(C) 1996-2026 - ANSi tO PCB CONVERtER - VERSiON " KROMATIX_VERSION " fiNAl ");
  EndLine(userConsole);
  EndLine(userConsole);
}

// Opens, converts and stores. Memory refused on the way is a failure like
// any other: the unfinished PCB file goes and an old one stays as it was.
void ConvertFiles(const LineText& ansiName, const LineText& pcbName) try {
  TextFile ansiFile;
  TextFile pcbFile;
  OpenForReading(ansiFile, ansiName);
  CreateForWriting(pcbFile, pcbName);

  ConvertArt(ansiFile, pcbFile, ConversionChoices{});

  CloseFile(ansiFile);
  EndLine(userConsole);
  // Storing the PCB file is the last thing that can fail: everything the
  // console still owes goes out first, and a failure after the store could
  // no longer leave the old file as it was.
  DeliverPending(userConsole);
  CloseFile(pcbFile);
} catch (const std::bad_alloc&) {
  StopOnFailure(kNotEnoughMemory, "convert", ansiName.empty() ? LineView("standard input") : LineView(ansiName),
                "Not enough memory");
}

}  // namespace

int RunConversion() {
  OpenConsole(userConsole);
  InstallSignalHandlers();
  ShowBanner();
  const LineText ansiName = AskName("nom de l'ansi [chemin+ext]: ");
  const LineText pcbName = AskName("nom du pcb [chemin+ext]: ");
  WriteText(userConsole, "SCAN FILE .... WAIT ....");
  Flush(userConsole);

  ConvertFiles(ansiName, pcbName);
  WriteText(userConsole, "bY VELDRUNE . ENJOY thiS GOOd PROG !");
  EndLine(userConsole);
  CloseConsoleQuietly(userConsole);
  return 0;
}

int RunDialogue() {
  try {
    return RunConversion();
  } catch (const RunFailure& failure) {
    ShowRuntimeError(userConsole, failure.number, failure.operation, failure.name, failure.message);
    return failure.number;
  }
}

}  // namespace kromatix
