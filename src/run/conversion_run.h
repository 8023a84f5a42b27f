#pragma once

#include "textio/console/text_console.h"

namespace kromatix {

// One whole conversion on the user's console, which it opens: the dialogue,
// the scan of the ANSI file into the screen grid, the line report, the PCB
// file and the farewell. Returns 0; the first failure ends it on the spot
// with a RunFailure.
int RunConversion(TextConsole& console);

// The dialogue as a whole run: a failure shows "Runtime error N at ..." and
// its error number is the exit status.
int RunDialogue();

}  // namespace kromatix
