#include "textio/console/text_console.h"

#include <errno.h>

#include <algorithm>
#include <charconv>

#include "common/pc_colour.h"
#include "textio/console/terminal_text.h"
#include "textio/console/text_console_platform.h"
#include "textio/system/descriptor_io.h"
#include "textio/system/failure_stop.h"
#include "textio/system/interrupts.h"

namespace kromatix {

namespace {

inline constexpr size_t kConsoleBufferSize = kConsoleOutputReserve;

constexpr LineStops kAnswerEnd = {{'\n'}, 1};

void Deliver(TextConsole& console) {
  if (console.outputFd < 0 || console.output.empty()) return;
  const bool stored = console.lastWords ? WriteUnlessStuck(console.outputFd, console.output)
                                        : WriteAll(console.outputFd, console.output);
  console.output.clear();
  if (stored) return;
  // The last words wait for a console that takes nothing only once.
  if (console.lastWords) console.outputFd = -1;
  if (console.lastWords || console.dropsUndelivered) return;
  StopOnFailure(kWriteFailure, "write", console.name, errno);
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

// Gives the terminal back its own colours, if the program has changed them.
void ResetColours(TextConsole& console) {
  if (!console.coloursShown) return;
  Put(console, "\x1b[0m");
  console.shownForeground = console.shownBackground = -1;
  console.coloursShown = false;
}

// A line end that leaves no colour behind: the terminal would paint the
// background of the new line in the colour set at the break.
void LineBreak(TextConsole& console) {
  ResetColours(console);
  Put(console, '\n');
  console.column = 0;
  console.wrapPending = false;
}

// Starts the new line owed by a full one and shows the wanted colours, so
// that the next character lands where and how it belongs.
void BeforeCharacter(TextConsole& console) {
  if (console.wrapPending) LineBreak(console);
  if (!console.terminal) return;
  if (console.wantedForeground == console.shownForeground && console.wantedBackground == console.shownBackground) {
    return;
  }
  Put(console, "\x1b[");
  if (console.wantedForeground < 0) {
    PutColourCode(console, 39);
  } else if (console.wantedForeground < 8) {
    PutColourCode(console, 30 + kPcColourOfAnsi[console.wantedForeground]);
  } else {
    PutColourCode(console, 90 + kPcColourOfAnsi[console.wantedForeground & 7]);
  }
  Put(console, ';');
  // Backgrounds 8 to 15 (the PC's blink bit) are shown bright, as boards
  // with iCE colours and art editors show them.
  if (console.wantedBackground < 0) {
    PutColourCode(console, 49);
  } else if (console.wantedBackground < 8) {
    PutColourCode(console, 40 + kPcColourOfAnsi[console.wantedBackground]);
  } else {
    PutColourCode(console, 100 + kPcColourOfAnsi[console.wantedBackground & 7]);
  }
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

TextConsole::~TextConsole() { ForgetColoursOnInterrupt(&coloursShown); }

void OpenConsole(TextConsole& console) {
  const ConsoleStream stream = OpenStandardError();
  console = TextConsole{};
  console.outputFd = 2;
  console.input = &StandardInput();
  console.terminal = stream.terminal;
  if (stream.width > 0) console.width = stream.width;
  console.echoAnswers = !IsTerminalDescriptor(0);
  console.utf8 = console.terminal && TerminalShowsUtf8();
  console.muted = stream.unseen;
  if (!console.muted) console.output.reserve(kConsoleBufferSize);
  ResetColoursOnInterrupt(console.outputFd, &console.coloursShown);
}

void OpenShowingConsole(TextConsole& console, int fd, LineView name) {
  console = TextConsole{};
  console.outputFd = fd;
  console.name.assign(name);
  console.terminal = true;
  console.utf8 = TerminalShowsUtf8();
  console.output.reserve(kConsoleBufferSize);
  ResetColoursOnInterrupt(console.outputFd, &console.coloursShown);
}

void OpenMemoryConsole(TextConsole& console, InputBuffer& input) {
  console = TextConsole{};
  console.input = &input;
  console.echoAnswers = true;
}

void WriteText(TextConsole& console, LineView text) {
  if (console.muted) return;
  // Names and answers may hold any byte; on a terminal none may act.
  while (!text.empty()) {
    BeforeCharacter(console);
    text.remove_prefix(PutTextCharacter(console, text));
    AfterCharacter(console);
  }
}

void WriteChar(TextConsole& console, uint8_t byte) {
  if (console.muted) return;
  BeforeCharacter(console);
  if (console.terminal) {
    Put(console, ArtByteShown(byte, console.utf8));
  } else {
    Put(console, static_cast<char>(byte));
  }
  AfterCharacter(console);
}

void WriteNumber(TextConsole& console, int number) {
  if (console.muted) return;
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  WriteText(console, LineView(digits, static_cast<size_t>(end - digits)));
}

void EndLine(TextConsole& console) {
  if (console.muted) return;
  if (console.wrapPending) LineBreak(console);
  LineBreak(console);
}

// A full row's pending break is this very line end, so it is written once.
void EndRow(TextConsole& console) {
  if (!console.muted) LineBreak(console);
}

void UseDefaultColours(TextConsole& console) { console.wantedForeground = console.wantedBackground = -1; }

void WriteMessageLine(TextConsole& console, LineView text) {
  ClearProgress(console);
  if (console.column > 0 || console.wrapPending) EndLine(console);
  while (!text.empty()) text.remove_prefix(PutTextCharacter(console, text));
  Put(console, '\n');
  Deliver(console);
}

void ShowProgress(TextConsole& console, LineView text) {
  // Drawn over itself on one screen line, so it never fills the line: a
  // line that wrapped would leave its first part behind.
  Put(console, "\r\x1b[K");
  int columns = 0;
  while (!text.empty()) {
    LineView shown;
    const size_t taken = TextCharacterShown(text, console.utf8, shown);
    columns += TerminalColumns(shown);
    if (columns >= console.width) break;
    Put(console, shown);
    text.remove_prefix(taken);
  }
  console.progressShown = true;
  Deliver(console);
}

void ClearProgress(TextConsole& console) {
  if (!console.progressShown) return;
  Put(console, "\r\x1b[K");
  console.progressShown = false;
  Deliver(console);
}

void Flush(TextConsole& console) {
  if (console.terminal) Deliver(console);
}

void SetForeground(TextConsole& console, int colour) { console.wantedForeground = colour & 15; }

void SetBackground(TextConsole& console, int colour) { console.wantedBackground = colour & 15; }

void ReadLine(TextConsole& console, LineText& answer) {
  Deliver(console);
  answer.clear();
  InputBuffer& input = *console.input;
  const bool lineEnded = ReadUntilStop(input, kAnswerEnd, kLongestAnswer, answer) == '\n';
  if (lineEnded) ++input.position;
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
  ResetColours(console);
  const int fd = console.outputFd;
  console.outputFd = -1;
  if (fd >= 0 && !console.output.empty()) WriteUnlessStuck(fd, console.output);
  console.output.clear();
}

void CloseConsole(TextConsole& console) {
  ResetColours(console);
  Deliver(console);
}

void ShowRuntimeError(TextConsole& console, int number, LineView operation, LineView name, LineView message) {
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
    WriteAll(fd, console.output);
    console.output.clear();
  }
}

}  // namespace kromatix
