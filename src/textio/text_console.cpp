#include "textio/text_console.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "textio/failure_stop.h"
#include "textio/terminal_text.h"

namespace kromatix {

TextConsole console;

namespace {

inline constexpr size_t kConsoleBufferSize = 64 * 1024;
// How long the last words of a finished run wait for a console that takes
// no output.
inline constexpr int kQuietWaitMilliseconds = 1000;

// PC colour number to ANSI colour index.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

void Deliver(TextConsole& console) {
  if (console.outputFd < 0 || console.output.empty()) return;
  const bool stored = WriteAll(console.outputFd, console.output.data(), console.output.size());
  console.output.clear();
  if (!stored) StopOnFailure(kWriteFailure, "write", console.name, errno);
}

void Put(TextConsole& console, LineView bytes) {
  console.output.append(bytes);
  if (console.output.size() >= kConsoleBufferSize) Deliver(console);
}

void Put(TextConsole& console, char byte) {
  console.output.push_back(byte);
  if (console.output.size() >= kConsoleBufferSize) Deliver(console);
}

void PutColourCode(TextConsole& console, int code) {
  char digits[4];
  const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
  Put(console, LineView(digits, static_cast<size_t>(end - digits)));
}

// A line end that leaves no colour behind: the terminal would paint the
// background of the new line in the colour set at the break.
void LineBreak(TextConsole& console) {
  if (console.coloursShown) {
    Put(console, "\x1b[0m");
    console.shownForeground = console.shownBackground = -1;
    console.coloursShown = false;
  }
  Put(console, '\n');
  console.column = 0;
  console.wrapPending = false;
}

// Starts the new line owed by a full one and shows the wanted colours, so
// that the next character lands where and how it belongs.
void BeforeCharacter(TextConsole& console) {
  if (console.wrapPending) LineBreak(console);
  if (!console.terminal) return;
  if (console.wantedForeground == console.shownForeground &&
      console.wantedBackground == console.shownBackground) {
    return;
  }
  Put(console, "\x1b[");
  if (console.wantedForeground < 0) {
    PutColourCode(console, 39);
  } else if (console.wantedForeground < 8) {
    PutColourCode(console, 30 + kAnsiColour[console.wantedForeground]);
  } else {
    PutColourCode(console, 90 + kAnsiColour[console.wantedForeground & 7]);
  }
  Put(console, ';');
  PutColourCode(console, console.wantedBackground < 0 ? 49 : 40 + kAnsiColour[console.wantedBackground & 7]);
  Put(console, 'm');
  console.shownForeground = console.wantedForeground;
  console.shownBackground = console.wantedBackground;
  console.coloursShown = console.shownForeground >= 0 || console.shownBackground >= 0;
}

void AfterCharacter(TextConsole& console) {
  if (++console.column == kConsoleColumns) {
    console.column = 0;
    console.wrapPending = true;
  }
}

// Puts the character of a name or an answer at the start of `text` as a
// terminal may show it and returns how many bytes it took: one byte, or a
// whole UTF-8 character in a UTF-8 locale; whatever would act becomes "?".
size_t PutTextCharacter(TextConsole& console, LineView text) {
  if (!console.terminal) {
    Put(console, text[0]);
    return 1;
  }
  LineView shown;
  const size_t taken = TextCharacterShown(text, console.utf8, shown);
  Put(console, shown);
  return taken;
}

}  // namespace

void OpenConsole(TextConsole& console) {
  console = TextConsole{};
  console.outputFd = 2;
  console.input = &StandardInput();
  console.terminal = isatty(2) == 1;
  console.echoAnswers = isatty(0) != 1;
  console.utf8 = console.terminal && TerminalShowsUtf8();
  console.output.reserve(kConsoleBufferSize);
}

void OpenShowingConsole(TextConsole& console, int fd, LineView name) {
  console = TextConsole{};
  console.outputFd = fd;
  console.name.assign(name);
  console.terminal = true;
  console.utf8 = TerminalShowsUtf8();
  console.output.reserve(kConsoleBufferSize);
}

void OpenMemoryConsole(TextConsole& console, InputBuffer& input) {
  console = TextConsole{};
  console.input = &input;
  console.echoAnswers = true;
}

void WriteText(TextConsole& console, LineView text) {
  // Names and answers may hold any byte; on a terminal none may act.
  while (!text.empty()) {
    BeforeCharacter(console);
    text.remove_prefix(PutTextCharacter(console, text));
    AfterCharacter(console);
  }
}

void WriteChar(TextConsole& console, uint8_t byte) {
  BeforeCharacter(console);
  if (console.terminal) {
    Put(console, ArtByteShown(byte, console.utf8));
  } else {
    Put(console, static_cast<char>(byte));
  }
  AfterCharacter(console);
}

void WriteNumber(TextConsole& console, int number) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  WriteText(console, LineView(digits, static_cast<size_t>(end - digits)));
}

void EndLine(TextConsole& console) {
  if (console.wrapPending) LineBreak(console);
  LineBreak(console);
}

// A full row's pending break is this very line end, so it is written once.
void EndRow(TextConsole& console) { LineBreak(console); }

void Flush(TextConsole& console) {
  if (console.terminal) Deliver(console);
}

void SetForeground(TextConsole& console, int colour) { console.wantedForeground = colour & 15; }

void SetBackground(TextConsole& console, int colour) { console.wantedBackground = colour & 7; }

void ReadLine(TextConsole& console, LineText& answer) {
  Deliver(console);
  answer.clear();
  InputBuffer& input = *console.input;
  bool lineEnded = false;
  while (FillInput(input)) {
    const char* start = input.data + input.position;
    const size_t available = input.end - input.position;
    const void* lineEnd = memchr(start, '\n', available);
    const size_t taken = lineEnd ? static_cast<size_t>(static_cast<const char*>(lineEnd) - start) : available;
    if (answer.size() < kLongestAnswer) answer.append(start, std::min(taken, kLongestAnswer - answer.size()));
    input.position += taken;
    if (lineEnd) {
      ++input.position;
      lineEnded = true;
      break;
    }
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  if (console.echoAnswers) {
    WriteText(console, answer);
    EndLine(console);
  } else if (lineEnded) {
    // The keyboard's own echo and Enter have moved the terminal to a new line.
    console.column = 0;
    console.wrapPending = false;
  } else {
    // Ctrl-D ends the input where the cursor stands.
    EndLine(console);
  }
}

void DeliverPending(TextConsole& console) { Deliver(console); }

void CloseConsoleQuietly(TextConsole& console) {
  if (console.coloursShown) {
    Put(console, "\x1b[0m");
    console.shownForeground = console.shownBackground = -1;
    console.coloursShown = false;
  }
  const int fd = console.outputFd;
  console.outputFd = -1;
  pollfd ready{fd, POLLOUT, 0};
  if (fd >= 0 && poll(&ready, 1, kQuietWaitMilliseconds) == 1 && (ready.revents & POLLOUT) != 0) {
    WriteAll(fd, console.output.data(), console.output.size());
  }
  console.output.clear();
}

void CloseConsole(TextConsole& console) {
  if (console.coloursShown) {
    Put(console, "\x1b[0m");
    console.shownForeground = console.shownBackground = -1;
    console.coloursShown = false;
  }
  Deliver(console);
}

void ShowRuntimeError(TextConsole& console, int number, LineView operation, LineView name,
                      LineView message) {
  // From here on nothing more may stop the program: the message goes out
  // once, with what was still pending, and a failing console is ignored.
  const int fd = console.outputFd;
  console.outputFd = -1;
  console.wantedForeground = console.wantedBackground = -1;
  if (console.column > 0) EndLine(console);
  WriteText(console, "Runtime error ");
  WriteNumber(console, number);
  WriteText(console, " at ");
  WriteText(console, operation);
  WriteText(console, " ");
  WriteText(console, name);
  WriteText(console, ": ");
  WriteText(console, message);
  WriteText(console, ".");
  EndLine(console);  // its break resets the colours, so the terminal is left in its own
  if (fd >= 0) {
    WriteAll(fd, console.output.data(), console.output.size());
    console.output.clear();
  }
}

}  // namespace kromatix
