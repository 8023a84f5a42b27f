#pragma once

namespace kromatix {

// What the console needs of the system, one source per platform.

// Standard error as the console finds it when it is opened.
struct ConsoleStream {
  bool terminal = false;  // a terminal (a Windows console), readied to be written
  int width = 0;          // of the terminal's screen lines; 0 when it tells none
  bool unseen = false;    // sent where nobody can see it (/dev/null)
};

// Looks at standard error once, for the console opened on it: a closed one
// keeps its number taken, so that no file opened later becomes descriptor 2
// and gets the console's output; a Windows console is set up for the run.
ConsoleStream OpenStandardError();

}  // namespace kromatix
