#pragma once

#include "run/command_line.h"

namespace kromatix {

// Error numbers of the command line's own refusals.
inline constexpr int kSameAsInput = 105;     // the PCB file would replace its own input
inline constexpr int kWrittenThisRun = 106;  // a PCB file of this run would be overwritten

// Converts every FILE of the command line (or, with --show, shows every PCB
// file) without a question. A failure ends that file's conversion only: it
// is shown as one line, the file's old PCB is left as it was, and the next
// FILE is taken. Returns 0 when every file went through, otherwise the
// error number of the first failure.
int RunBatch(const CommandLine& line);

}  // namespace kromatix
