#include "run/batch_run.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "pcb/pcb_show.h"
#include "run/art_conversion.h"
#include "run/batch_files.h"
#include "run/claim_ledger.h"
#include "textio/console/text_console.h"
#include "textio/files/text_file.h"
#include "textio/store/replace_file.h"
#include "textio/system/failure_stop.h"
#include "textio/system/file_identity.h"
#include "textio/system/folder_creation.h"
#include "textio/system/interrupts.h"
#include "textio/system/path_name.h"
#include "textio/system/unfinished_file.h"

namespace kromatix {

namespace {

// The state the files of a batch share, whichever thread converts them.
// Files are taken in argument order; which of them writes which PCB file,
// and when, is the claim ledger's.
struct Batch {
  explicit Batch(const CommandLine& given) : line(given) {}
  const CommandLine& line;
  BatchFiles files;
  bool show = false;
  bool progress = false;
  bool listFromStandardInput = false;
  TextConsole* console = nullptr;  // standard error's: every message is shown there
  // --show: standard output's, which the one thread that shows writes
  TextConsole* shown = nullptr;

  std::mutex filesLock;  // guards the next file to take
  size_t nextOffset = 0;
  size_t nextIndex = 0;

  ClaimLedger ledger;

  std::mutex consoleLock;            // guards the consoles and what follows
  std::atomic<bool> stopped{false};  // a console failed: no file is taken any more
  RunFailure consoleFailure;
  std::atomic<size_t> done{0};
  std::atomic<size_t> failed{0};
};

// What one thread keeps from file to file.
struct Worker {
  TextFile ansiFile;
  TextFile pcbFile;
  LineText madeFolder;  // the last folder -d made or found
  bool folderMade = false;
  LineText keptOutput;  // a PCB file's bytes while its name is opened again
};

LineText ShownName(LineView file) { return file == "-" ? LineText("standard input") : LineText(file); }

// "-o -" and the PCB of standard input are standard output (an empty name).
LineText PcbNameOf(const CommandLine& line, const BatchFile& file) {
  if (line.hasOutput) return line.output == "-" ? LineText() : line.output;
  if (file.name == "-") return LineText();
  return PcbNameFor(file.name, line.hasDirectory ? LineView(line.directory) : LineView(), file.keptFrom);
}

// Every message of a batch goes this one way to standard error's console,
// one thread at a time. Standard output's console (--show) first delivers
// what it still holds, so that where both streams reach one terminal or
// pipe a message never lands inside a picture. A console that fails stops
// the batch, as it would stop a single conversion.
template <typename Show>
void ShowOnConsole(Batch& batch, Show show) {
  const std::lock_guard<std::mutex> hold(batch.consoleLock);
  const auto stopOnFailure = [&batch](auto step) {
    try {
      step();
    } catch (const RunFailure& failure) {
      if (!batch.stopped) batch.consoleFailure = failure;
      batch.stopped = true;
    }
  };
  if (batch.shown != nullptr) stopOnFailure([&] { DeliverPending(*batch.shown); });
  stopOnFailure([&] { show(*batch.console); });
}

void ShowBatchProgress(Batch& batch, LineView file) {
  ShowOnConsole(batch, [&](TextConsole& console) {
    ShowProgress(console, std::to_string(batch.done.load()) + "/" + std::to_string(batch.files.count) + " files, " +
                              std::to_string(batch.failed.load()) + " failed: " + ShownName(file));
  });
}

[[noreturn]] void RefuseAsWritten(const LineText& pcbName) {
  StopOnFailure(kWrittenThisRun, "create", pcbName, "PCB file already written by this run");
}

void RefuseOwnInput(const FileIdentity& target, const TextFile& ansiFile, const LineText& pcbName) {
  if (SameIdentity(target, ansiFile.identity)) {
    StopOnFailure(kSameAsInput, "create", pcbName, "PCB file would replace its own input");
  }
}

// An empty FILE names no file (only the dialogue reads standard input for
// an empty name).
void RefuseEmptyName(LineView file) {
  if (file.empty()) StopOnMissingFile("open", file);
}

// The folder of a PCB file under -d, made as `mkdir -p` would before the
// first file goes into it.
void MakePcbFolder(Worker& worker, const LineText& pcbName) {
  const size_t separator = LastPathSeparator(pcbName);
  if (separator == LineView::npos) return;
  const LineView folder = LineView(pcbName).substr(0, separator);
  if (worker.folderMade && worker.madeFolder == folder) return;
  const int systemError = CreateFolders(folder);
  if (systemError != 0) StopOnFailure(ErrorNumber(systemError, kCreateFailure), "create", folder, systemError);
  worker.madeFolder.assign(folder);
  worker.folderMade = true;
}

// Opens the PCB name as the kernel resolves it and claims that file.
void OpenAndClaim(Batch& batch, Worker& worker, FileClaim& claim, const LineText& pcbName) {
  TextFile& pcbFile = worker.pcbFile;
  for (;;) {
    StartClaim(batch.ledger, claim);
    CreateForWriting(pcbFile, pcbName);
    if (pcbName.empty() || !pcbFile.identity.known) break;
    RefuseOwnInput(pcbFile.identity, worker.ansiFile, pcbName);
    const ReplaceTarget& replaced = pcbFile.target;
    // A new name has no file yet that others could open: it is claimed by name.
    const FileIdentity& target = replaced.way == ReplaceWay::kNew ? replaced.nameKey : replaced.identity;
    const ClaimStep claimed = ClaimTarget(batch.ledger, claim, target, replaced.standIn.identity);
    if (claimed == ClaimStep::kWritten) RefuseAsWritten(pcbName);
    if (claimed == ClaimStep::kDone) {
      // A file of this run stored meanwhile may have put a new file in
      // place of the one opened.
      if (!RenameStoredSince(batch.ledger, claim) || SameIdentity(IdentityOfName(pcbName), pcbFile.identity)) break;
      ReleaseClaims(batch.ledger, claim);
    }
    DiscardFile(pcbFile);
  }
  EndClaims(batch.ledger, claim);
}

// Memory refused while a file is converted or shown fails that file only,
// as any other failure does: its unfinished PCB file goes, its old one stays.
[[noreturn]] void StopOnMemory(LineView file) {
  StopOnFailure(kNotEnoughMemory, "convert", ShownName(file), "Not enough memory");
}

// A FILE that names no file: an empty one, or a folder of -r that could
// not be read.
void RefuseUnreadableEntry(const BatchFile& file) {
  RefuseEmptyName(file.name);
  if (file.listError != 0) {
    StopOnFailure(ErrorNumber(file.listError, kOpenFailure), "open", file.name, file.listError);
  }
}

void ConvertOneFile(Batch& batch, Worker& worker, const BatchFile& file, FileClaim& claim, AfterStore after) try {
  const CommandLine& line = batch.line;
  TextFile& ansiFile = worker.ansiFile;
  TextFile& pcbFile = worker.pcbFile;
  RefuseUnreadableEntry(file);
  if (file.name == "-" && batch.listFromStandardInput) {
    StopOnFailure(kOpenFailure, "open", file.name, "standard input is the list of names");
  }
  OpenForReading(ansiFile, file.name == "-" ? LineView() : file.name);
  const LineText pcbName = PcbNameOf(line, file);
  // The open changes nothing that is there: the PCB file is refused as
  // the input or as written by this run once the kernel has resolved it.
  if (!pcbName.empty() && line.hasDirectory) MakePcbFolder(worker, pcbName);
  OpenAndClaim(batch, worker, claim, pcbName);

  // The conversion writes to the console only with --preview, where one
  // thread converts every file; every other message of the batch goes
  // through ShowOnConsole.
  ConversionChoices choices;
  choices.columnCount = line.columnCount;
  choices.rows = line.rows;
  choices.showScan = false;
  choices.showPreview = line.preview;
  TextConsole& console = *batch.console;
  // Each preview starts in the console's own colours, as if it were alone.
  if (line.preview) UseDefaultColours(console);
  const ConversionResult result = ConvertArt(ansiFile, pcbFile, choices, console);
  CloseFile(ansiFile);
  if (!line.quiet) {
    ShowOnConsole(batch, [&](TextConsole& shown) { ShowArtWarnings(ShownName(file.name), result, shown); });
  }
  // Storing the PCB file is the last thing that can fail: the preview goes
  // out first.
  if (line.preview) DeliverPending(console);
  for (;;) {
    const ClaimStep store = AwaitStore(batch.ledger, claim);
    if (store == ClaimStep::kDone) break;
    if (store == ClaimStep::kWritten) RefuseAsWritten(pcbName);
    // The bytes are kept while the name is opened again.
    ReleaseClaims(batch.ledger, claim);
    worker.keptOutput.swap(pcbFile.output);
    DiscardFile(pcbFile);
    OpenAndClaim(batch, worker, claim, pcbName);
    pcbFile.output.swap(worker.keptOutput);
    worker.keptOutput.clear();
  }
  CloseFile(pcbFile, after);
  if (!pcbName.empty()) FinishClaim(batch.ledger, claim, pcbFile.identity);
} catch (const std::bad_alloc&) {
  StopOnMemory(file.name);
}

void ShowOneFile(const BatchFile& file, TextFile& pcbFile, TextConsole& shown) try {
  RefuseUnreadableEntry(file);
  OpenForReading(pcbFile, file.name == "-" ? LineView() : file.name);
  UseDefaultColours(shown);
  ShowPcbFile(pcbFile, shown);
  CloseFile(pcbFile);
} catch (const std::bad_alloc&) {
  StopOnMemory(file.name);
}

void ShowFailure(Batch& batch, const RunFailure& failure) {
  const LineText text =
      "kromatix: " + failure.name + ": " + failure.message + " (error " + std::to_string(failure.number) + ")";
  ShowOnConsole(batch, [&](TextConsole& console) { WriteMessageLine(console, text); });
}

// The one clean-up after a file's failure: both files are let go, nothing
// more is stored, and a PCB file that was to be replaced stays as it was.
void AbandonFiles(TextFile& ansiFile, TextFile& pcbFile) {
  DiscardFile(ansiFile);
  DiscardFile(pcbFile);
}

// Takes the next file in argument order, until none is left.
bool TakeFile(Batch& batch, BatchFile& file, FileClaim& claim) {
  if (batch.stopped) return false;
  const std::lock_guard<std::mutex> held(batch.filesLock);
  if (!NextBatchFile(batch.files, batch.nextOffset, file)) return false;
  claim = FileClaim{};
  claim.index = batch.nextIndex++;
  return true;
}

// Converts (or shows) files until none is left; the same on the main
// thread and on each worker thread.
void ConvertFiles(Batch& batch, Worker& worker, bool alone) {
  BatchFile file;
  FileClaim claim;
  while (TakeFile(batch, file, claim)) {
    if (batch.progress) ShowBatchProgress(batch, file.name);
    // On the main thread, alone, the last file's store holds the interrupts
    // to the exit, as in the dialogue: the run has done its work, and its
    // status says so.
    const bool last = alone && claim.index + 1 == batch.files.count;
    try {
      if (batch.show) {
        ShowOneFile(file, worker.pcbFile, *batch.shown);
      } else {
        ConvertOneFile(batch, worker, file, claim, last ? AfterStore::kRunEnds : AfterStore::kMoreFiles);
      }
    } catch (const RunFailure& failure) {
      AbandonFiles(worker.ansiFile, worker.pcbFile);
      ++batch.failed;
      SettleFailure(batch.ledger, claim, failure.number);
      ShowFailure(batch, failure);
    }
    ++batch.done;
  }
}

// How many threads convert: -j, or one per processor for -j 0; one when
// the files share standard input or the console shows each screen.
size_t WorkerCount(const Batch& batch) {
  size_t count = batch.line.jobs > 0 ? static_cast<size_t>(batch.line.jobs) : std::thread::hardware_concurrency();
  if (batch.show || batch.line.preview || batch.files.standardInput) count = 1;
  count = std::clamp<size_t>(count, 1, kMostUnfinishedSlots);
  return std::min(count, std::max<size_t>(batch.files.count, 1));
}

// Worker threads take no interrupt: they start with interrupts blocked,
// and the main thread, which only waits for them, takes every one.
void ConvertOnThreads(Batch& batch, size_t count) {
  std::vector<Worker> workers(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  const HeldInterrupts before = HoldInterrupts();
  try {
    for (size_t at = 0; at < count; ++at) {
      threads.emplace_back([&batch, &workers, at] {
        EnterWorkerThread(static_cast<int>(at + 1));
        ConvertFiles(batch, workers[at], false);
      });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those that started take every file.
  }
  ReleaseInterrupts(before);
  if (threads.empty()) {
    ConvertFiles(batch, workers[0], true);
    return;
  }
  for (std::thread& thread : threads) thread.join();
  // Every store is done: an interrupt now waits to the exit.
  HoldInterrupts();
}

}  // namespace

int RunBatch(const CommandLine& line) {
  // The batch's one console for each stream: standard error for every
  // message, and standard output for what --show shows.
  TextConsole console;
  TextConsole shown;
  OpenConsole(console);
  // An error line or a warning that cannot be shown is dropped: the exit
  // status still tells the first failure.
  console.dropsUndelivered = true;
  InstallSignalHandlers();
  Batch batch(line);
  batch.console = &console;
  batch.show = line.mode == RunMode::Show;
  batch.listFromStandardInput = line.hasFilesFrom && line.filesFrom == "-";
  try {
    CollectBatchFiles(line, batch.files);
  } catch (const RunFailure& failure) {
    // The list of names could not be read: no file is converted.
    ShowFailure(batch, failure);
    return failure.number;
  }
  if (!batch.show) PrepareLedger(batch.ledger, batch.files.count);
  batch.progress = !batch.show && batch.files.count > 1 && console.terminal && !line.quiet && !line.preview;
  try {
    if (batch.show) {
      OpenShowingConsole(shown, 1, "standard output");
      batch.shown = &shown;
    }
    const size_t workers = WorkerCount(batch);
    if (workers == 1) {
      Worker worker;
      ConvertFiles(batch, worker, true);
    } else {
      ConvertOnThreads(batch, workers);
    }
    if (batch.stopped) throw batch.consoleFailure;
    if (batch.show) CloseConsole(shown);
    ShowOnConsole(batch, [&](TextConsole& messages) {
      // Nothing shown from here on can change the outcome.
      messages.lastWords = true;
      ClearProgress(messages);
      if (batch.progress) {
        WriteMessageLine(messages, std::to_string(batch.done - batch.failed) + " converted, " +
                                       std::to_string(batch.failed) + " failed");
      }
      CloseConsoleQuietly(messages);
    });
  } catch (const RunFailure& failure) {
    // Standard output for --show has failed: nothing more can be shown.
    ShowFailure(batch, failure);
    const int status = FirstFailure(batch.ledger);
    return status != 0 ? status : failure.number;
  }
  return FirstFailure(batch.ledger);
}

}  // namespace kromatix
