#pragma once

#include <cstddef>

#include "common/line_text.h"

namespace kromatix {

// Reading and writing the system's descriptors, which the text files, the
// console and the PCB file's replacement all go through. Where a call
// fails, errno holds the system's own error code (on Windows, its
// GetLastError code), which StopOnFailure turns into the system's message.

// Reads what `fd` has, up to `size` bytes, again after an interruption;
// 0 at its end. A failing read stops the program (message under `name`).
size_t ReadDescriptor(int fd, char* into, size_t size, LineView name);

// Writes all of `bytes` to `fd`, again after an interruption or a short
// write. False when the system stores less (a full disk when a write
// stores nothing).
bool WriteAll(int fd, LineView bytes);

// Writes all of `bytes` to `fd` unless it takes no output for a second, for
// the last words of a run; false if it does not take them. A Windows console
// or pipe gives no way to wait with a limit, and is written as it can be.
bool WriteUnlessStuck(int fd, LineView bytes);

// Closes `fd`; false when the system reports a failure (some file systems
// report a failed store only then).
bool CloseDescriptor(int fd);

bool IsTerminalDescriptor(int fd);

}  // namespace kromatix
