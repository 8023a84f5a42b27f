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

LineText AskName(TextConsole& console, const char* prompt) {
  WriteText(console, prompt);
  Flush(console);
  LineText name;
  ReadLine(console, name);
  return name;
}

void ShowBanner(TextConsole& console) {
  WriteText(console, "- KROMATIX - bY VELDRUNE");
  EndLine(console);
  WriteText(console, "(C) 1996-2026 - ANSi tO PCB CONVERtER - VERSiON " KROMATIX_VERSION " fiNAl ");
  EndLine(console);
  EndLine(console);
}

// Opens, converts and stores. Memory refused on the way is a failure like
// any other: the unfinished PCB file goes and an old one stays as it was.
void ConvertFiles(TextConsole& console, const LineText& ansiName, const LineText& pcbName) try {
  TextFile ansiFile;
  TextFile pcbFile;
  OpenForReading(ansiFile, ansiName);
  CreateForWriting(pcbFile, pcbName);

  ConvertArt(ansiFile, pcbFile, ConversionChoices{}, console);

  CloseFile(ansiFile);
  EndLine(console);
  // Storing the PCB file is the last thing that can fail: everything the
  // console still owes goes out first, and a failure after the store could
  // no longer leave the old file as it was.
  DeliverPending(console);
  CloseFile(pcbFile, AfterStore::kRunEnds);
} catch (const std::bad_alloc&) {
  StopOnFailure(kNotEnoughMemory, "convert", ansiName.empty() ? LineView("standard input") : LineView(ansiName),
                "Not enough memory");
}

}  // namespace

int RunConversion(TextConsole& console) {
  OpenConsole(console);
  InstallSignalHandlers();
  ShowBanner(console);
  const LineText ansiName = AskName(console, "nom de l'ansi [chemin+ext]: ");
  const LineText pcbName = AskName(console, "nom du pcb [chemin+ext]: ");
  WriteText(console, "SCAN FILE .... WAIT ....");
  Flush(console);

  ConvertFiles(console, ansiName, pcbName);
  WriteText(console, "bY VELDRUNE . ENJOY thiS GOOd PROG !");
  EndLine(console);
  CloseConsoleQuietly(console);
  return 0;
}

int RunDialogue() {
  TextConsole console;
  try {
    return RunConversion(console);
  } catch (const RunFailure& failure) {
    ShowRuntimeError(console, failure.number, failure.operation, failure.name, failure.message);
    return failure.number;
  }
}

}  // namespace kromatix
