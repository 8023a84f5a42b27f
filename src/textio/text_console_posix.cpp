/*
 * Sets up the console on standard error, with answers read from standard input. Whether standard
 * error is a terminal is settled first, because width, UTF-8 display and muting depend on it.
 */
#include "textio/text_console.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/interrupts.h"
#include "textio/terminal_text.h"

namespace kromatix {

namespace {

// Output sent to /dev/null: nobody can see it, so none is built.
bool GoesNowhere(int fd) {
  struct stat output;
  struct stat nowhere;
  // Device numbers are compared, so another name for the null device counts too.
  return fstat(fd, &output) == 0 && S_ISCHR(output.st_mode) && stat("/dev/null", &nowhere) == 0 &&
         output.st_rdev == nowhere.st_rdev;
}

}  // namespace

void OpenConsole(TextConsole& console) {
  console = TextConsole{};
  console.outputFd = 2;
  console.input = &StandardInput();
  console.terminal = isatty(2) == 1;
  winsize window{};
  // A terminal that reports zero columns keeps the default width.
  if (console.terminal && ioctl(2, TIOCGWINSZ, &window) == 0 && window.ws_col > 0) console.width = window.ws_col;
  // Piped answers are not echoed by a terminal.
  console.echoAnswers = isatty(0) != 1;
  console.utf8 = console.terminal && TerminalShowsUtf8();
  console.muted = !console.terminal && GoesNowhere(2);
  if (!console.muted) console.output.reserve(kConsoleOutputReserve);
  // Passes the flag's address, so later colour changes show through it.
  ResetColoursOnInterrupt(console.outputFd, &console.coloursShown);
}

}  // namespace kromatix
