#include "run/batch_run.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pcb/pcb_show.h"
#include "run/art_conversion.h"
#include "textio/failure_stop.h"
#include "textio/file_identity.h"
#include "textio/interrupts.h"
#include "textio/text_console.h"
#include "textio/text_file.h"

namespace kromatix {

namespace {

struct Batch {
  int status = 0;  // the first failure's error number
  size_t done = 0;
  size_t failed = 0;
  bool progress = false;
  std::vector<FileIdentity> written;  // every PCB file this run has written, sorted
};

LineText ShownName(const LineText& file) { return file == "-" ? LineText("standard input") : file; }

// "-o -" and the PCB of standard input are standard output (an empty name).
LineText PcbNameOf(const CommandLine& line, const LineText& file) {
  if (line.hasOutput) return line.output == "-" ? LineText() : line.output;
  if (file == "-") return LineText();
  return PcbNameFor(file, line.hasDirectory ? LineView(line.directory) : LineView());
}

bool Earlier(const FileIdentity& one, const FileIdentity& other) {
  return one.device != other.device ? one.device < other.device : one.inode < other.inode;
}

// The PCB files written are kept sorted, so that each look-up is quick in a
// run over a whole archive.
bool Written(const Batch& batch, const FileIdentity& target) {
  const auto at = std::lower_bound(batch.written.begin(), batch.written.end(), target, Earlier);
  return at != batch.written.end() && SameIdentity(*at, target);
}

void NoteWritten(Batch& batch, const FileIdentity& target) {
  if (!target.known) return;
  const auto at = std::lower_bound(batch.written.begin(), batch.written.end(), target, Earlier);
  if (at == batch.written.end() || !SameIdentity(*at, target)) batch.written.insert(at, target);
}

// A PCB name that stands for the input itself, or for a PCB file that this
// run has already written, is refused once the kernel has resolved it: the
// open changes nothing that is there.
void RefuseOwnFiles(const FileIdentity& target, const TextFile& ansiFile, const Batch& batch, const LineText& pcbName) {
  if (SameIdentity(target, ansiFile.identity)) {
    StopOnFailure(kSameAsInput, "create", pcbName, "PCB file would replace its own input");
  }
  if (Written(batch, target)) StopOnFailure(kWrittenThisRun, "create", pcbName, "PCB file already written by this run");
}

// An empty FILE names no file (only the dialogue reads standard input for
// an empty name).
void RefuseEmptyName(const LineText& file) {
  if (file.empty()) StopOnMissingFile("open", file);
}

// Memory refused while a file is converted or shown fails that file only,
// as any other failure does: its unfinished PCB file goes, its old one stays.
[[noreturn]] void StopOnMemory(const LineText& file) {
  StopOnFailure(kNotEnoughMemory, "convert", ShownName(file), "Not enough memory");
}

void ConvertOneFile(const CommandLine& line, const LineText& file, Batch& batch, TextFile& ansiFile,
                    TextFile& pcbFile) try {
  RefuseEmptyName(file);
  OpenForReading(ansiFile, file == "-" ? LineView() : LineView(file));
  const LineText pcbName = PcbNameOf(line, file);
  CreateForWriting(pcbFile, pcbName);
  if (!pcbName.empty()) RefuseOwnFiles(pcbFile.identity, ansiFile, batch, pcbName);

  ConversionChoices choices;
  choices.columnCount = line.columnCount;
  choices.showScan = false;
  choices.showPreview = line.preview;
  // Each preview starts in the console's own colours, as if it were alone.
  UseDefaultColours(userConsole);
  const ConversionResult result = ConvertArt(ansiFile, pcbFile, choices);
  CloseFile(ansiFile);
  if (!line.quiet) ShowArtWarnings(ShownName(file), result);
  if (result.artCut && !line.quiet) WriteMessageLine(userConsole, "kromatix: " + ShownName(file) + ": cut at 350 rows");
  // Storing the PCB file is the last thing that can fail.
  DeliverPending(userConsole);
  CloseFile(pcbFile);
  if (!pcbName.empty()) NoteWritten(batch, pcbFile.identity);
} catch (const std::bad_alloc&) {
  StopOnMemory(file);
}

void ShowOneFile(const LineText& file, TextFile& pcbFile, TextConsole& shown) try {
  RefuseEmptyName(file);
  OpenForReading(pcbFile, file == "-" ? LineView() : LineView(file));
  UseDefaultColours(shown);
  ShowPcbFile(pcbFile, shown);
  CloseFile(pcbFile);
} catch (const std::bad_alloc&) {
  StopOnMemory(file);
}

// The one clean-up after a file's failure: both files are let go, nothing
// more is stored, and a PCB file that was to be replaced stays as it was.
void AbandonFiles(TextFile& ansiFile, TextFile& pcbFile) {
  DiscardFile(ansiFile);
  DiscardFile(pcbFile);
}

void ShowFailure(const RunFailure& failure) {
  WriteMessageLine(userConsole, "kromatix: " + failure.name + ": " + failure.message + " (error " +
                                    std::to_string(failure.number) + ")");
}

void ShowBatchProgress(const CommandLine& line, const Batch& batch, const LineText& file) {
  ShowProgress(userConsole, std::to_string(batch.done) + "/" + std::to_string(line.files.size()) + " files, " +
                                std::to_string(batch.failed) + " failed: " + ShownName(file));
}

}  // namespace

int RunBatch(const CommandLine& line) {
  OpenConsole(userConsole);
  // An error line or a warning that cannot be shown is dropped: the exit
  // status still tells the first failure.
  userConsole.dropsUndelivered = true;
  InstallSignalHandlers();
  // The mask the files are converted under: a commit holds the interrupts,
  // and they are let go again before the next file.
  const InterruptMask openMask = HoldInterrupts();
  ReleaseInterrupts(openMask);
  Batch batch;
  batch.written.reserve(line.files.size());
  const bool show = line.mode == RunMode::Show;
  batch.progress = !show && line.files.size() > 1 && userConsole.terminal && !line.quiet && !line.preview;
  TextConsole shown;
  TextFile ansiFile;
  TextFile pcbFile;
  try {
    if (show) OpenShowingConsole(shown, 1, "standard output");
    for (const LineText& file : line.files) {
      if (batch.progress) ShowBatchProgress(line, batch, file);
      std::optional<RunFailure> failed;
      try {
        if (show) {
          ShowOneFile(file, pcbFile, shown);
        } else {
          ConvertOneFile(line, file, batch, ansiFile, pcbFile);
        }
      } catch (RunFailure& failure) {
        AbandonFiles(ansiFile, pcbFile);
        failed = std::move(failure);
      }
      // A commit holds the interrupts; they are let go before anything
      // more is shown. After the last file's store they stay held to the
      // exit, as in the dialogue: the run has done its work, and its status
      // says so.
      if (failed || &file != &line.files.back()) ReleaseInterrupts(openMask);
      if (failed) {
        ++batch.failed;
        if (batch.status == 0) batch.status = failed->number;
        ShowFailure(*failed);
      }
      ++batch.done;
    }
    if (show) CloseConsole(shown);
    // Nothing shown from here on can change the outcome.
    userConsole.lastWords = true;
    ClearProgress(userConsole);
    if (batch.progress) {
      WriteMessageLine(userConsole, std::to_string(batch.done - batch.failed) + " converted, " +
                                        std::to_string(batch.failed) + " failed");
    }
    CloseConsoleQuietly(userConsole);
  } catch (const RunFailure& failure) {
    // Standard output for --show has failed: nothing more can be shown.
    ShowFailure(failure);
    return batch.status != 0 ? batch.status : failure.number;
  }
  return batch.status;
}

}  // namespace kromatix
