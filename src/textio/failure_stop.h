#pragma once

#include <signal.h>

#include "common/line_text.h"

namespace kromatix {

// Error numbers of the failures that have no number of their own.
inline constexpr int kReadFailure = 100;
inline constexpr int kWriteFailure = 101;
inline constexpr int kOpenFailure = 102;
inline constexpr int kCreateFailure = 103;
inline constexpr int kCloseFailure = 104;

// The error number for a system error code: 2 missing file, 3 missing
// directory or a path component that is not a directory, 5 access denied
// (also a read-only file system or a directory where a file belongs), or
// `fallback` for anything else.
int ErrorNumber(int systemError, int fallback);

// Ends the program at once: shows "Runtime error N at OPERATION NAME: MESSAGE."
// on the console, removes a PCB file still being written, restores the
// terminal's colours and exits with status N.
[[noreturn]] void StopOnFailure(int number, LineView operation, LineView name, int systemError);

// The temporary file that holds the PCB file until it is complete. It is
// removed by any failure stop or interrupt while it is registered.
void RegisterTemporaryFile(LineView path);
void ForgetTemporaryFile();

// Keeps SIGINT, SIGTERM and SIGHUP waiting while a temporary file is
// created and registered, so that none can come between the two.
sigset_t HoldInterrupts();
void ReleaseInterrupts(const sigset_t& before);

// SIGINT, SIGTERM and SIGHUP remove the temporary file, restore the
// terminal's colours and end with status 128 + the signal; SIGPIPE and
// SIGXFSZ are ignored so that a closed pipe or a file size limit shows as
// a failing write. A signal that the program was started with ignored
// (nohup) stays ignored.
void InstallSignalHandlers();

}  // namespace kromatix
