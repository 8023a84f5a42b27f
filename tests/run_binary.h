#pragma once

// Runs the built kromatix binary as a user would: answers on standard input,
// the console on standard error, PCB lines (if asked for) on standard output.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "scratch_directory.h"

namespace kromatix_tests {

struct BinaryRun {
  int status = -1;       // exit status, or -1 when killed
  int signal = 0;        // the signal that ended it, if any
  std::string output;    // standard output
  std::string console;   // standard error
  long peakKilobytes = 0;
  bool timedOut = false;  // still running at the deadline, so killed
};

struct RunOptions {
  std::string input;              // standard input, then closed
  std::string directory;          // working directory, if not empty
  std::string inputFile;          // standard input read from this file instead
  std::string outputFile;         // standard output written to this file instead
  bool closeOutputEarly = false;  // standard output is a pipe nobody reads

  // Faults around the run.
  std::string errorFile;           // standard error written to this file or device instead
  bool closeConsoleEarly = false;  // standard error is a pipe nobody reads
  long fileSizeLimit = -1;         // RLIMIT_FSIZE in bytes, if not negative
  bool consoleOnTerminal = false;  // standard error is a pseudo-terminal
  int ignoredSignal = 0;           // a signal the program starts with ignored, as under nohup
  bool appendOutput = false;       // outputFile opened as `>> file` rather than `> file`
  int user = -1;                   // run as this user and group id (from root), if not negative

  // After `input`, standard input gets the chunks this puts in its
  // argument, until it returns false: large inputs are never held whole.
  std::function<bool(std::string& chunk)> moreInput;
  int deadlineSeconds = 120;  // a run still going then is killed
};

BinaryRun RunKromatix(const RunOptions& options);

// A FIFO made at `path`, and its reader, which reads nothing: a writer
// can open it at once, and once the reader is closed every write to it
// fails (EPIPE) as a write to a full device does. Returns the reader.
int MakeFifoWithReader(const std::string& path);

// Something done on the terminal once `after` has reached it (counted from
// where the previous step matched): keys typed, then a signal sent.
struct TerminalStep {
  std::string after;
  std::string keys;  // typed on the terminal: needs inputOnTerminal
  int signal = 0;    // sent to the child, if not 0
};

struct TerminalOptions {
  int columns = 80;  // the window size the terminal reports (TIOCSWINSZ)
  int rows = 24;
  bool outputOnTerminal = false;  // standard output on the terminal too
  bool inputOnTerminal = false;   // standard input is the terminal: keys come from `steps`
  bool keepInputOpen = false;     // piped standard input stays open until the child ends
  // Changes to the child's environment: "NAME=value" sets, "NAME" removes.
  std::vector<std::string> environment;
  std::vector<TerminalStep> steps;
  int timeoutSeconds = 60;  // then the child is killed (signal 9)
};

// Runs kromatix with standard error on a pseudo-terminal as its controlling
// terminal, and standard input piped from options.input (or options.inputFile)
// unless inputOnTerminal. `console` gets every byte that reached the
// terminal, as its line discipline passed them on: "\n" arrives as "\r\n",
// and typed keys are echoed. `output` is standard output when piped.
BinaryRun RunKromatixOnTerminal(const RunOptions& options, const TerminalOptions& terminal);

// A run driven step by step: standard input stays open after `input` until
// FinishKromatix, so the program can be caught waiting at a prompt.
struct LiveRun {
  pid_t pid = -1;
  int inputFd = -1;
  int outputFd = -1;
  int consoleFd = -1;
  bool closeInputWhenFed = false;
  std::string pending;  // input not yet fed
  size_t fed = 0;
  std::function<bool(std::string&)> moreInput;
  int deadlineSeconds = 120;
  bool ended = false;  // the exit status is already in `result`
  BinaryRun result;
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
// Closes standard input, reads everything that is left and waits for the end.
BinaryRun FinishKromatix(LiveRun& run);

}  // namespace kromatix_tests
