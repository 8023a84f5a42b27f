#pragma once

// Runs the built kromatix binary as a user would: answers on standard input,
// the console on standard error, PCB lines (if asked for) on standard output.
// Every run goes the same way: StartKromatix sets up the child's streams and
// starts it, the pump feeds its input and reads its outputs, FinishKromatix
// collects the exit. RunKromatix does all three in one call; a test that
// must act in the middle of a run calls them itself.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scratch_directory.h"

namespace kromatix_tests {

struct BinaryRun {
  int status = -1;      // exit status, or -1 when killed
  int signal = 0;       // the signal that ended it, if any
  std::string output;   // standard output
  std::string console;  // standard error
  long peakKilobytes = 0;
  bool timedOut = false;  // still running at the deadline, so killed
};

// Something done on the terminal once `after` has reached it (counted from
// where the previous step matched): keys typed, then a signal sent.
struct TerminalStep {
  std::string after;
  std::string keys;  // typed on the terminal: needs inputOnTerminal
  int signal = 0;    // sent to the child, if not 0
};

// Standard error on a pseudo-terminal, which is the child's controlling
// terminal. `console` then gets every byte that reached the terminal, as its
// line discipline passed them on: "\n" arrives as "\r\n", and typed keys are
// echoed.
struct TerminalOptions {
  int columns = 80;  // the window size the terminal reports (TIOCSWINSZ)
  int rows = 24;
  bool outputOnTerminal = false;  // standard output on the terminal too
  bool inputOnTerminal = false;   // standard input is the terminal: keys come from `steps`
  std::vector<TerminalStep> steps;
};

struct RunOptions {
  std::vector<std::string> arguments;  // the program's arguments, after its name
  std::string input;                   // standard input, then closed
  std::string directory;               // working directory, if not empty
  std::string inputFile;               // standard input read from this file instead
  std::string outputFile;              // standard output written to this file instead
  bool closeOutputEarly = false;       // standard output is a pipe nobody reads
  bool keepInputOpen = false;          // standard input stays open after `input` until the child ends
  // Changes to the child's environment: "NAME=value" sets, "NAME" removes.
  std::vector<std::string> environment;

  // Faults around the run.
  std::string errorFile;           // standard error written to this file or device instead
  bool closeConsoleEarly = false;  // standard error is a pipe nobody reads
  bool consoleOnOutput = false;    // standard error is standard output's pipe, as `2>&1` leaves it
  bool consoleClosed = false;      // standard error closed, as `2>&-` leaves it
  long fileSizeLimit = -1;         // RLIMIT_FSIZE in bytes, if not negative
  long openFileLimit = -1;         // RLIMIT_NOFILE, if not negative
  long addressSpaceLimit = -1;     // RLIMIT_AS in bytes, if not negative
  int ignoredSignal = 0;           // a signal the program starts with ignored, as under nohup
  bool appendOutput = false;       // outputFile opened as `>> file` rather than `> file`
  int user = -1;                   // run as this user and group id (from root), if not negative

  // Standard error (and, if asked, the other two) on a terminal instead of
  // a pipe. A file named above still takes the place of either.
  std::optional<TerminalOptions> terminal;

  // After `input`, standard input gets the chunks this puts in its
  // argument, until it returns false: large inputs are never held whole.
  std::function<bool(std::string& chunk)> moreInput;
  int deadlineSeconds = 120;  // a run still going then is killed
};

BinaryRun RunKromatix(const RunOptions& options);

// Whether `dir` holds a stand-in that kromatix writes a PCB file into before
// it renames it over the old one (".kromatix-" and six letters).
bool HasTemporaryFile(const ScratchDirectory& dir);

// The runs go to the Windows build of the program when the environment
// names it: KROMATIX_TEST_PROGRAM (kromatix.exe) and KROMATIX_TEST_EMULATOR
// (wine) run it in place of the program built with the tests.
bool TestsWindowsProgram();
// The system's text for a failure with error `number` by the program
// under test: `posixText` (strerror's), or the Windows text for the number.
std::string SystemMessage(int number, const std::string& posixText);

// The last `count` bytes of `text`, or all of it when it is shorter: what a
// failure message shows of a long console.
inline std::string Tail(const std::string& text, size_t count) {
  return text.size() > count ? text.substr(text.size() - count) : text;
}

// A FIFO made at `path`, and its reader, which reads nothing: a writer
// can open it at once, and once the reader is closed every write to it
// fails (EPIPE) as a write to a full device does. Returns the reader.
int MakeFifoWithReader(const std::string& path);

// Opens the FIFO at `path` for writing once the program has opened it for
// reading; -1 if it has not within 20 seconds. A FIFO as an art file holds
// a run at a known point until the test writes it.
int OpenWhenRead(const std::string& path);

// A run driven step by step: standard input stays open after `input` until
// FinishKromatix, so the program can be caught waiting at a prompt. The
// test reads `pid`, `ended` and `result`; the rest is the pump's.
struct LiveRun {
  pid_t pid = -1;
  bool ended = false;  // the exit status is already in `result`
  BinaryRun result;

  int inputFd = -1;  // our ends of the child's streams, -1 once closed
  int outputFd = -1;
  int consoleFd = -1;   // a pipe, or the terminal's master side
  std::string pending;  // input not yet fed
  size_t fed = 0;
  std::function<bool(std::string&)> moreInput;
  bool keepInputOpen = false;
  bool closeInputWhenFed = false;
  std::string keys;  // typed, not yet delivered to the terminal
  std::vector<TerminalStep> steps;
  size_t nextStep = 0;
  size_t searchFrom = 0;  // where the next step's text is looked for
  int deadlineSeconds = 120;
};

LiveRun StartKromatix(const RunOptions& options);
// Reads the console and standard output until the console has shown
// `text`; false if the run ended or 20 seconds went by first.
bool WaitForConsole(LiveRun& run, const std::string& text);
// The same, until `done` holds for what has been read.
bool WaitUntil(LiveRun& run, const std::function<bool(const BinaryRun&)>& done);
// Waits up to `seconds` for the program to end without reading anything
// more from it; false if it is still running.
bool WaitForExit(LiveRun& run, int seconds);
void SendInput(LiveRun& run, const std::string& bytes);
// Closes standard input (unless it is kept open), reads everything that is
// left and waits for the end.
BinaryRun FinishKromatix(LiveRun& run);

}  // namespace kromatix_tests
