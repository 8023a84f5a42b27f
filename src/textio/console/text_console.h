#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "textio/system/input_buffer.h"

namespace kromatix {

// The 80-column colour console: answers come from standard input, and
// everything shown goes to standard error, so standard output carries PCB
// lines only.
//
// On a terminal the console shows colours as SGR sequences, shows art bytes
// as their PC glyphs and delivers each flushed character at once; no byte
// of the art, a name or an answer ever reaches it as a control. Anywhere
// else it writes no escape sequences, writes art bytes unchanged and keeps
// its output buffered until it reads an answer, stops on a failure or ends.
//
// A run has one console for each stream it shows on (standard error, and
// standard output for --show), opened by the run and handed down to
// whatever writes to it; nothing else holds one.
struct TextConsole {
  TextConsole() = default;
  TextConsole(TextConsole&&) = default;
  TextConsole& operator=(TextConsole&&) = default;
  // An interrupt no longer resets the colours of a console that is gone.
  ~TextConsole();

  int outputFd = -1;          // -1: output stays in `output` (in-memory use)
  LineText name = "console";  // as shown in a write failure
  bool terminal = false;
  bool utf8 = false;         // terminal glyphs in UTF-8
  bool echoAnswers = false;  // answers come from a script, not a keyboard
  InputBuffer* input = nullptr;
  LineText output;  // written, not yet delivered

  // Sent where nobody can see it (/dev/null), as found at the open:
  // nothing is built or shown for it.
  bool muted = false;
  // Output that cannot be delivered is let go instead of stopping the run:
  // a batch goes on whether or not its messages can be shown.
  bool dropsUndelivered = false;
  // The run's outcome is settled: a delivery waits at most a moment for a
  // console that takes no output, and a failing one is let go.
  bool lastWords = false;
  int width = 80;  // of the terminal's screen lines, for a progress line
  bool progressShown = false;
  int column = 0;            // characters on the current screen line
  bool wrapPending = false;  // column 80 is filled: the next character starts a new line

  // Colours as the program has set them and as the terminal shows them;
  // -1 is the terminal's own default.
  int wantedForeground = -1;
  int wantedBackground = -1;
  int shownForeground = -1;
  int shownBackground = -1;
  volatile bool coloursShown = false;  // read by the interrupt handler
};

inline constexpr int kConsoleColumns = 80;
// What the console's output buffer holds before it is delivered.
inline constexpr size_t kConsoleOutputReserve = 64 * 1024;
// Answers are kept up to this length, far beyond any file name the system
// takes; the rest of a longer answer line is passed over, so memory stays
// bounded whatever standard input holds.
inline constexpr size_t kLongestAnswer = 64 * 1024;

// Standard error and standard input, with the terminal settings they call
// for; a console sent to /dev/null is muted from the start.
void OpenConsole(TextConsole& console);
// A console that always shows what a terminal shows (colours, glyphs, no
// controls), whether or not `fd` is a terminal, and asks nothing.
void OpenShowingConsole(TextConsole& console, int fd, LineView name);
// Output kept in memory, answers read from `input`.
void OpenMemoryConsole(TextConsole& console, InputBuffer& input);

// Console text, names and answers; on a terminal in a UTF-8 locale a UTF-8
// character counts as one column.
void WriteText(TextConsole& console, LineView text);
// One byte of the art, shown as its glyph on a terminal.
void WriteChar(TextConsole& console, uint8_t byte);
void WriteNumber(TextConsole& console, int number);
void EndLine(TextConsole& console);
// Ends a screen line that the 80th column has not already ended.
void EndRow(TextConsole& console);
// The terminal's own colours for what is written next.
void UseDefaultColours(TextConsole& console);

// A message on a line of its own, whatever its length (the terminal wraps
// it, the console does not), delivered at once; a progress line is cleared
// first.
void WriteMessageLine(TextConsole& console, LineView text);
// A progress line on a terminal, drawn over the last one and cut to the
// screen's width in terminal columns (a double-width character takes two);
// ClearProgress takes it away.
void ShowProgress(TextConsole& console, LineView text);
void ClearProgress(TextConsole& console);
void Flush(TextConsole& console);
void SetForeground(TextConsole& console, int colour);
void SetBackground(TextConsole& console, int colour);

// One answer line without its line end; the end of input reads as an empty
// answer. Everything shown so far is delivered first.
void ReadLine(TextConsole& console, LineText& answer);

// Delivers everything shown so far, on a terminal or not.
void DeliverPending(TextConsole& console);

// Delivers what is left and gives the terminal back its own colours.
void CloseConsole(TextConsole& console);
// The same as best it can, for the end of a run that has nothing left to
// fail: a failing console, or one that takes nothing for a second, is left
// as it is.
void CloseConsoleQuietly(TextConsole& console);

// The failure message, on a line of its own in the terminal's colours;
// best effort, as the console itself may be what failed.
void ShowRuntimeError(TextConsole& console, int number, LineView operation, LineView name, LineView message);

}  // namespace kromatix
