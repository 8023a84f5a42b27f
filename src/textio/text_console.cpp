#include "textio/text_console.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "textio/cp437.h"
#include "textio/failure_stop.h"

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
  if (!stored) StopOnFailure(kWriteFailure, "write", "console", errno);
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

// Bytes a terminal would act on rather than show.
bool IsTerminalControl(uint8_t byte) { return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0); }

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of `text`, or
// 0 when there is none.
size_t Utf8CharacterLength(LineView text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  // The range of the second byte, narrowed where the lead byte alone would
  // allow overlong forms, surrogates or values beyond U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
  }
  return length;
}

// Puts the character of a name or an answer at the start of `text` as a
// terminal may show it and returns how many bytes it took: one byte, or a
// whole UTF-8 character in a UTF-8 locale; whatever would act becomes "?".
size_t PutTextCharacter(TextConsole& console, LineView text) {
  const auto byte = static_cast<uint8_t>(text[0]);
  if (!console.terminal || (byte >= 0x20 && byte < 0x7F)) {
    Put(console, text[0]);
    return 1;
  }
  if (!console.utf8) {
    Put(console, IsTerminalControl(byte) ? '?' : text[0]);
    return 1;
  }
  const size_t length = byte >= 0x80 ? Utf8CharacterLength(text) : 0;
  // U+0080..U+009F are controls to a UTF-8 terminal, as 0x80..0x9F are to others.
  const bool control = length == 2 && byte == 0xC2 && static_cast<uint8_t>(text[1]) < 0xA0;
  if (length == 0 || control) {
    Put(console, '?');
    return length == 0 ? 1 : length;
  }
  Put(console, text.substr(0, length));
  return length;
}

// A locale whose name says UTF-8 ("en_US.UTF-8", "C.utf8") but that is not
// installed: setlocale falls back to "C", yet the terminal that the name was
// chosen for shows UTF-8.
bool NamesUtf8Codeset(const char* name) {
  const char* dot = name ? strchr(name, '.') : nullptr;
  if (!dot) return false;
  const char* codeset = dot + 1;
  const size_t length = strcspn(codeset, "@");
  return (length == 5 && strncasecmp(codeset, "UTF-8", 5) == 0) ||
         (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

// The locale name that setlocale(LC_CTYPE, "") looks for.
const char* WantedCtypeLocale() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value && *value) return value;
  }
  return nullptr;
}

bool TerminalShowsUtf8() {
  if (setlocale(LC_CTYPE, "") == nullptr) return NamesUtf8Codeset(WantedCtypeLocale());
  return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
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
  if (!console.terminal) {
    Put(console, static_cast<char>(byte));
  } else if (console.utf8) {
    Put(console, Cp437Glyph(byte));
  } else {
    Put(console, IsTerminalControl(byte) ? '?' : static_cast<char>(byte));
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
