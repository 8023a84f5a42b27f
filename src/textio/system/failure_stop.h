#pragma once

#include "common/line_text.h"

namespace kromatix {

// Error numbers of the failures that have no number of their own.
inline constexpr int kNotEnoughMemory = 8;  // the memory for a file's conversion was refused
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
// The same for a failed open or create of `name`, which tells a missing
// file (2) from a missing folder on its way (3).
int ErrorNumberOfOpen(int systemError, LineView name, int fallback);
// Whether a system error code means that the storage is full (a full disk,
// a quota), which a write that stored less reports as such.
bool MeansStorageFull(int systemError);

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
// A file that is not there (2), with the system's own message.
[[noreturn]] void StopOnMissingFile(LineView operation, LineView name);

}  // namespace kromatix
