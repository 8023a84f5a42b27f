#include "textio/console/text_console_platform.h"
#include "textio/system/console_device_windows.h"
#include "textio/system/windows_system.h"

namespace kromatix {

ConsoleStream OpenStandardError() {
  ConsoleStream stream;
  const HANDLE error = HandleOf(2);
  // Standard error redirected to a file or a pipe is not a terminal.
  stream.terminal = IsConsole(error);
  if (!stream.terminal) return stream;
  PrepareConsoleOutput(error);
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(error, &screen) != 0 && screen.srWindow.Right > screen.srWindow.Left) {
    stream.width = screen.srWindow.Right - screen.srWindow.Left + 1;
  }
  return stream;
}

}  // namespace kromatix
