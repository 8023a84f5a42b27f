#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "interrupt_mask.h"

namespace kromatix {

// Error numbers of the failures that have no number of their own.
inline constexpr int kReadFailure = 100;
inline constexpr int kWriteFailure = 101;
inline constexpr int kOpenFailure = 102;
inline constexpr int kCreateFailure = 103;
inline constexpr int kCloseFailure = 104;
// A file name that no file can have (it holds a NUL byte).
inline constexpr int kInvalidName = 123;

// The error number for a system error code: 2 missing file, 3 missing
// directory or a path component that is not a directory, 5 access denied
// (also a read-only file system or a directory where a file belongs), or
// `fallback` for anything else.
int ErrorNumber(int systemError, int fallback);

// What a failure carries back to the loop that runs the conversion: the
// error number, and the operation, the file and the message that the user
// is shown ("Runtime error N at OPERATION NAME: MESSAGE." in the dialogue).
struct RunFailure {
  int number;
  LineText operation;
  LineText name;
  LineText message;
};

// Ends the conversion at once: removes an unfinished file and unwinds to
// the loop that runs the conversion with a RunFailure. MESSAGE is the
// system's text for `systemError`, or `message` itself.
[[noreturn]] void StopOnFailure(int number, LineView operation, LineView name, int systemError);
[[noreturn]] void StopOnFailure(int number, LineView operation, LineView name, LineView message);

// A file the run made and removes unless the run completes: the temporary
// stand-in of a PCB file, or a PCB file that did not exist before. It is
// named `name` in the directory open as `directoryFd`, and removed by any
// failure stop or interrupt while it is registered, if that name still
// holds the same file.
void RegisterUnfinishedFile(int directoryFd, LineView name, uint64_t device, uint64_t inode);
void ForgetUnfinishedFile();
// Removes it now, if one is registered.
void RemoveUnfinishedFile();

// Keeps the interrupts below waiting, so that none can come between
// creating a file and registering it, or during the commit of a PCB file.
InterruptMask HoldInterrupts();
void ReleaseInterrupts(const InterruptMask& before);

// What an interrupt must undo on the console: when *coloursShown holds, the
// terminal on `fd` is given its own colours back.
void ResetColoursOnInterrupt(int fd, const volatile bool* coloursShown);

// A thread that converts files beside others (slot 1 to kMostWorkerThreads,
// its own). It takes no interrupt itself: the main thread does, once no
// worker holds interrupts, and removes every worker's unfinished file; a
// worker that would hold them after that waits for the end. Each worker's
// unfinished file is registered apart from the others'.
inline constexpr int kMostWorkerThreads = 256;
void EnterWorkerThread(int slot);

// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF and SIGXCPU remove the unfinished file, restore the terminal's
// colours and end the program by that same signal, so that its parent sees
// an interrupted child (status 128 + the signal in a shell). SIGPIPE and
// SIGXFSZ are ignored so that a closed pipe or a file size limit shows as a
// failing write. A signal that the program was started with ignored (nohup)
// stays ignored.
void InstallSignalHandlers();

}  // namespace kromatix
