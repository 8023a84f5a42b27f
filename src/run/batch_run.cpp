#include "run/batch_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "pcb/pcb_show.h"
#include "run/art_conversion.h"
#include "run/batch_files.h"
#include "textio/failure_stop.h"
#include "textio/folder_creation.h"
#include "textio/path_name.h"
#include "textio/replace_file.h"
#include "textio/text_console.h"
#include "textio/text_file.h"

namespace kromatix {

namespace {

struct IdentityKey {
  uint64_t device;
  uint64_t inode;
  bool operator==(const IdentityKey&) const = default;
};

struct IdentityHash {
  size_t operator()(const IdentityKey& key) const noexcept {
    return static_cast<size_t>((key.inode * 0x9E3779B97F4A7C15u) ^ key.device);
  }
};

IdentityKey KeyOf(const FileIdentity& identity) { return {identity.device, identity.inode}; }

// The state the files of a batch share, whichever thread converts them.
// Files are taken in argument order; each claims its PCB file in that
// order too (its turn), so that the same files win and the same ones meet
// error 106 however many are converted at the same time.
struct Batch {
  explicit Batch(const CommandLine& given) : line(given) {}
  const CommandLine& line;
  BatchFiles files;
  bool show = false;
  bool progress = false;
  bool listFromStandardInput = false;
  TextConsole* console = nullptr;  // the main thread's: every message is shown there
  TextConsole* shown = nullptr;    // --show: standard output

  std::mutex lock;  // guards what follows, up to `done`
  std::condition_variable settled;  // a turn passed, a claim finished or given up
  size_t nextOffset = 0;
  size_t nextIndex = 0;
  size_t turn = 0;  // every file before this one has claimed its PCB file or failed
  size_t firstFailure = SIZE_MAX;
  int status = 0;   // the error number of the first failure in argument order
  bool stopped = false;  // the console failed: no file is taken any more
  RunFailure consoleFailure;
  // Every PCB file this run has written (finished) or is writing, by the
  // file it is; looked up in constant time.
  std::unordered_map<IdentityKey, bool, IdentityHash> claims;

  std::mutex consoleLock;
  std::atomic<size_t> done{0};
  std::atomic<size_t> failed{0};
};

// What one thread keeps from file to file.
struct Worker {
  TextFile ansiFile;
  TextFile pcbFile;
  LineText madeFolder;  // the last folder -d made or found
  bool folderMade = false;
};

// Where one file stands with its turn and its claim.
struct FileClaim {
  size_t index = 0;
  bool turnPassed = false;
  bool claimed = false;
  IdentityKey key{};
};

LineText ShownName(LineView file) { return file == "-" ? LineText("standard input") : LineText(file); }

// "-o -" and the PCB of standard input are standard output (an empty name).
LineText PcbNameOf(const CommandLine& line, const BatchFile& file) {
  if (line.hasOutput) return line.output == "-" ? LineText() : line.output;
  if (file.name == "-") return LineText();
  return PcbNameFor(file.name, line.hasDirectory ? LineView(line.directory) : LineView(), file.keptFrom);
}

// Shows one message line on the main console; a console that fails stops
// the batch, as it would stop a single conversion.
void ShowLine(Batch& batch, LineView text) {
  const std::lock_guard<std::mutex> hold(batch.consoleLock);
  try {
    WriteMessageLine(*batch.console, text);
  } catch (const RunFailure& failure) {
    const std::lock_guard<std::mutex> state(batch.lock);
    if (!batch.stopped) batch.consoleFailure = failure;
    batch.stopped = true;
  }
}

void ShowBatchProgress(Batch& batch, LineView file) {
  const std::lock_guard<std::mutex> hold(batch.consoleLock);
  try {
    ShowProgress(*batch.console, std::to_string(batch.done.load()) + "/" + std::to_string(batch.files.count) +
                                     " files, " + std::to_string(batch.failed.load()) + " failed: " + ShownName(file));
  } catch (const RunFailure& failure) {
    const std::lock_guard<std::mutex> state(batch.lock);
    if (!batch.stopped) batch.consoleFailure = failure;
    batch.stopped = true;
  }
}

void PassTurn(Batch& batch, FileClaim& claim, std::unique_lock<std::mutex>& held) {
  batch.settled.wait(held, [&] { return batch.turn == claim.index; });
  batch.turn = claim.index + 1;
  claim.turnPassed = true;
  batch.settled.notify_all();
}

// The PCB file the kernel opened for this file, claimed in argument order:
// one that an earlier file of this run has written is refused (106); one
// that an earlier file is still writing waits for its outcome. Returns
// false when that earlier file gave it up, or put a new file in its place:
// the name is then opened again.
bool ClaimTarget(Batch& batch, FileClaim& claim, const FileIdentity& target, const LineText& pcbName) {
  std::unique_lock<std::mutex> held(batch.lock);
  batch.settled.wait(held, [&] { return batch.turn == claim.index; });
  const IdentityKey key = KeyOf(target);
  auto found = batch.claims.find(key);
  if (found != batch.claims.end() && !found->second) {
    batch.settled.wait(held, [&] {
      found = batch.claims.find(key);
      return found == batch.claims.end() || found->second;
    });
    if (found == batch.claims.end()) return false;
  }
  if (found != batch.claims.end()) {
    PassTurn(batch, claim, held);
    held.unlock();
    StopOnFailure(kWrittenThisRun, "create", pcbName, "PCB file already written by this run");
  }
  batch.claims.emplace(key, false);
  claim.claimed = true;
  claim.key = key;
  PassTurn(batch, claim, held);
  return true;
}

// The claim of a stored PCB file now stands for the file the name holds.
void FinishClaim(Batch& batch, FileClaim& claim, const FileIdentity& stored) {
  const std::lock_guard<std::mutex> held(batch.lock);
  if (claim.claimed) batch.claims.erase(claim.key);
  claim.claimed = false;
  if (stored.known) batch.claims.insert_or_assign(KeyOf(stored), true);
  batch.settled.notify_all();
}

void SettleFailure(Batch& batch, FileClaim& claim, int number) {
  std::unique_lock<std::mutex> held(batch.lock);
  if (claim.claimed) {
    batch.claims.erase(claim.key);
    claim.claimed = false;
    batch.settled.notify_all();
  }
  if (!claim.turnPassed) PassTurn(batch, claim, held);
  if (claim.index < batch.firstFailure) {
    batch.firstFailure = claim.index;
    batch.status = number;
  }
}

// A PCB name that this run has already written is refused before anything
// is opened for writing.
void RefuseWritten(Batch& batch, const FileIdentity& target, const LineText& pcbName) {
  if (!target.known) return;
  bool written = false;
  {
    const std::lock_guard<std::mutex> held(batch.lock);
    const auto found = batch.claims.find(KeyOf(target));
    written = found != batch.claims.end() && found->second;
  }
  if (written) StopOnFailure(kWrittenThisRun, "create", pcbName, "PCB file already written by this run");
}

void RefuseOwnInput(const FileIdentity& target, const TextFile& ansiFile, const LineText& pcbName) {
  if (SameIdentity(target, ansiFile.identity)) {
    StopOnFailure(kSameAsInput, "create", pcbName, "PCB file would replace its own input");
  }
}

// An empty FILE names no file (only the dialogue reads standard input for
// an empty name).
void RefuseEmptyName(LineView file) {
  if (file.empty()) StopOnFailure(2, "open", file, "No such file or directory");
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

void ConvertOneFile(Batch& batch, Worker& worker, const BatchFile& file, FileClaim& claim) {
  const CommandLine& line = batch.line;
  TextFile& ansiFile = worker.ansiFile;
  TextFile& pcbFile = worker.pcbFile;
  RefuseEmptyName(file.name);
  if (file.listError != 0) {
    StopOnFailure(ErrorNumber(file.listError, kOpenFailure), "open", file.name, file.listError);
  }
  if (file.name == "-" && batch.listFromStandardInput) {
    StopOnFailure(kOpenFailure, "open", file.name, "standard input is the list of names");
  }
  OpenForReading(ansiFile, file.name == "-" ? LineView() : file.name);
  const LineText pcbName = PcbNameOf(line, file);
  if (!pcbName.empty()) {
    const FileIdentity named = IdentityOfName(pcbName);
    RefuseOwnInput(named, ansiFile, pcbName);
    RefuseWritten(batch, named, pcbName);
    if (line.hasDirectory) MakePcbFolder(worker, pcbName);
  }
  for (;;) {
    CreateForWriting(pcbFile, pcbName);
    if (pcbName.empty() || !pcbFile.identity.known) break;
    // Once the kernel has resolved the name.
    RefuseOwnInput(pcbFile.identity, ansiFile, pcbName);
    if (ClaimTarget(batch, claim, pcbFile.identity, pcbName)) break;
    DiscardFile(pcbFile);
  }
  if (!claim.turnPassed) {
    std::unique_lock<std::mutex> held(batch.lock);
    PassTurn(batch, claim, held);
  }

  ConversionChoices choices;
  choices.columnCount = line.columnCount;
  choices.showScan = false;
  choices.showPreview = line.preview;
  // Each preview starts in the console's own colours, as if it were alone.
  UseDefaultColours(userConsole);
  const ConversionResult result = ConvertArt(ansiFile, pcbFile, choices);
  CloseFile(ansiFile);
  if (result.artCut && !line.quiet) ShowLine(batch, "kromatix: " + ShownName(file.name) + ": cut at 350 rows");
  // Storing the PCB file is the last thing that can fail.
  DeliverPending(userConsole);
  CloseFile(pcbFile);
  if (!pcbName.empty()) FinishClaim(batch, claim, pcbFile.identity);
}

void ShowOneFile(const BatchFile& file, TextFile& pcbFile, TextConsole& shown) {
  RefuseEmptyName(file.name);
  if (file.listError != 0) {
    StopOnFailure(ErrorNumber(file.listError, kOpenFailure), "open", file.name, file.listError);
  }
  OpenForReading(pcbFile, file.name == "-" ? LineView() : file.name);
  UseDefaultColours(shown);
  ShowPcbFile(pcbFile, shown);
  CloseFile(pcbFile);
}

void ShowFailure(Batch& batch, const RunFailure& failure) {
  ShowLine(batch, "kromatix: " + failure.name + ": " + failure.message + " (error " + std::to_string(failure.number) +
                      ")");
}

// Takes the next file in argument order, until none is left.
bool TakeFile(Batch& batch, BatchFile& file, FileClaim& claim) {
  const std::lock_guard<std::mutex> held(batch.lock);
  if (batch.stopped || !NextBatchFile(batch.files, batch.nextOffset, file)) return false;
  claim = FileClaim{};
  claim.index = batch.nextIndex++;
  return true;
}

// Converts (or shows) files until none is left; the same on the main
// thread and on each worker thread.
void ConvertFiles(Batch& batch, Worker& worker) {
  // The mask the files are converted under: a commit holds the interrupts,
  // and they are let go again before the next file.
  const InterruptMask openMask = HoldInterrupts();
  ReleaseInterrupts(openMask);
  BatchFile file;
  FileClaim claim;
  while (TakeFile(batch, file, claim)) {
    // Shown files claim nothing.
    claim.turnPassed = batch.show;
    if (batch.progress) ShowBatchProgress(batch, file.name);
    try {
      if (batch.show) {
        ShowOneFile(file, worker.pcbFile, *batch.shown);
      } else {
        ConvertOneFile(batch, worker, file, claim);
      }
    } catch (const RunFailure& failure) {
      DiscardFile(worker.ansiFile);
      DiscardFile(worker.pcbFile);
      ReleaseInterrupts(openMask);
      ++batch.failed;
      SettleFailure(batch, claim, failure.number);
      ShowFailure(batch, failure);
    }
    ReleaseInterrupts(openMask);
    ++batch.done;
  }
}

// How many threads convert: -j, or one per processor for -j 0; one when
// the files share standard input or the console shows each screen.
size_t WorkerCount(const Batch& batch) {
  size_t count = batch.line.jobs > 0 ? static_cast<size_t>(batch.line.jobs) : std::thread::hardware_concurrency();
  if (batch.show || batch.line.preview || batch.files.standardInput) count = 1;
  count = std::clamp<size_t>(count, 1, kMostWorkerThreads);
  return std::min(count, std::max<size_t>(batch.files.count, 1));
}

// Worker threads take no interrupt: they start with interrupts blocked,
// and the main thread, which only waits for them, takes every one.
void ConvertOnThreads(Batch& batch, size_t count) {
  std::vector<Worker> workers(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  const InterruptMask before = HoldInterrupts();
  try {
    for (size_t at = 0; at < count; ++at) {
      threads.emplace_back([&batch, &workers, at] {
        EnterWorkerThread(static_cast<int>(at + 1));
        userConsole.muted = true;
        ConvertFiles(batch, workers[at]);
      });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those that started take every file.
  }
  ReleaseInterrupts(before);
  if (threads.empty()) {
    ConvertFiles(batch, workers[0]);
    return;
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

int RunBatch(const CommandLine& line) {
  OpenConsole(userConsole);
  InstallSignalHandlers();
  Batch batch(line);
  batch.console = &userConsole;
  batch.show = line.mode == RunMode::Show;
  batch.listFromStandardInput = line.hasFilesFrom && line.filesFrom == "-";
  try {
    CollectBatchFiles(line, batch.files);
  } catch (const RunFailure& failure) {
    ShowFailure(batch, failure);
    if (batch.stopped) {
      ShowRuntimeError(userConsole, batch.consoleFailure.number, batch.consoleFailure.operation,
                       batch.consoleFailure.name, batch.consoleFailure.message);
    }
    return failure.number;
  }
  if (!batch.show) batch.claims.reserve(batch.files.count);
  batch.progress = !batch.show && batch.files.count > 1 && userConsole.terminal && !line.quiet && !line.preview;
  TextConsole shown;
  batch.shown = &shown;
  try {
    if (batch.show) OpenShowingConsole(shown, 1, "standard output");
    const size_t workers = WorkerCount(batch);
    if (workers == 1) {
      Worker worker;
      ConvertFiles(batch, worker);
    } else {
      ConvertOnThreads(batch, workers);
    }
    if (batch.stopped) throw batch.consoleFailure;
    if (batch.show) CloseConsole(shown);
    ClearProgress(userConsole);
    if (batch.progress) {
      WriteMessageLine(userConsole, std::to_string(batch.done - batch.failed) + " converted, " +
                                        std::to_string(batch.failed) + " failed");
    }
    CloseConsole(userConsole);
  } catch (const RunFailure& failure) {
    // The console itself, or standard output for --show, has failed.
    ShowRuntimeError(userConsole, failure.number, failure.operation, failure.name, failure.message);
    return batch.status != 0 ? batch.status : failure.number;
  }
  return batch.status;
}

}  // namespace kromatix
