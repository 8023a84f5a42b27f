#include "textio/console/text_console.h"

#include "textio/system/console_device_windows.h"
#include "textio/system/interrupts.h"
#include "textio/console/terminal_text.h"
#include "textio/system/windows_system.h"

namespace kromatix {

void OpenConsole(TextConsole& console) {
  console = TextConsole{};
  console.outputFd = 2;
  console.input = &StandardInput();
  const HANDLE error = HandleOf(2);
  // Standard error redirected to a file or a pipe is not a terminal.
  console.terminal = IsConsole(error);
  if (console.terminal) {
    PrepareConsoleOutput(error);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(error, &screen) != 0 && screen.srWindow.Right > screen.srWindow.Left) {
      console.width = screen.srWindow.Right - screen.srWindow.Left + 1;
    }
  }
  console.echoAnswers = !IsConsole(HandleOf(0));
  console.utf8 = console.terminal && TerminalShowsUtf8();
  console.output.reserve(kConsoleOutputReserve);
  ResetColoursOnInterrupt(console.outputFd, &console.coloursShown);
}

}  // namespace kromatix
