#include "textio/console/text_console.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/system/interrupts.h"
#include "textio/console/terminal_text.h"

namespace kromatix {

namespace {

// Output sent to /dev/null: nobody can see it, so none is built.
bool GoesNowhere(int fd) {
  struct stat output;
  struct stat nowhere;
  return fstat(fd, &output) == 0 && S_ISCHR(output.st_mode) && stat("/dev/null", &nowhere) == 0 &&
         output.st_rdev == nowhere.st_rdev;
}

// A closed standard error keeps its number taken, so that no file opened
// later becomes descriptor 2 and gets the console's output. Held read-only,
// it fails every write as the closed one did.
void KeepClosedNumber(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int placeholder = open("/dev/null", O_RDONLY);
  if (placeholder < 0 || placeholder == fd) return;
  dup2(placeholder, fd);
  close(placeholder);
}

}  // namespace

void OpenConsole(TextConsole& console) {
  KeepClosedNumber(2);
  console = TextConsole{};
  console.outputFd = 2;
  console.input = &StandardInput();
  console.terminal = isatty(2) == 1;
  winsize window{};
  if (console.terminal && ioctl(2, TIOCGWINSZ, &window) == 0 && window.ws_col > 0) console.width = window.ws_col;
  console.echoAnswers = isatty(0) != 1;
  console.utf8 = console.terminal && TerminalShowsUtf8();
  console.muted = !console.terminal && GoesNowhere(2) && (fcntl(2, F_GETFL) & O_ACCMODE) != O_RDONLY;
  if (!console.muted) console.output.reserve(kConsoleOutputReserve);
  ResetColoursOnInterrupt(console.outputFd, &console.coloursShown);
}

}  // namespace kromatix
