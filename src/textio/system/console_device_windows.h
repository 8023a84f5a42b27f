#pragma once

// The Windows console as a device that the portable console writes to:
// UTF-8 text, line ends as LF, colours as the SGR sequences of a terminal.
// On a console that takes virtual-terminal sequences (Windows 10 and
// later) they pass through, with the output code page set to UTF-8 for
// the run; on an older console the SGR colours become character
// attributes (SetConsoleTextAttribute). Either way the text is written as
// UTF-16, so every glyph shows whatever the code page.

#include <windows.h>

#include <cstddef>

#include "common/line_text.h"

namespace kromatix {

// The control sequences in what the portable console writes, ESC [
// parameters final byte, read one byte at a time (a sequence may be cut
// between two writes).
struct SequenceReader {
  int state = 0;  // 0 text, 1 after ESC, 2 inside "ESC ["
  LineText parameters;
};
// Whether `c` belongs to a sequence rather than to the text; `finalByte`
// is set when it ends one (its parameters are then in reader.parameters,
// until the next byte), otherwise 0.
bool ReadSequenceByte(SequenceReader& reader, char c, char& finalByte);

// The character attributes a console shows after the SGR sequence with
// `parameters` ("93;44"), from `current`; `original` is the console's own,
// which SGR 0, 39 and 49 give back. A PC text attribute and a Windows
// character attribute have the same bits, so the SGR the console writes
// for PC attribute A gives back A.
WORD AttributesAfterSgr(LineView parameters, WORD current, WORD original);

// Sets up `console` for the run, once: the modes and code page it had are
// given back by RestoreConsoleOutput, which runs at exit. Without
// `tryVirtualTerminal` the console is written as one older than Windows 10.
void PrepareConsoleOutput(HANDLE console, bool tryVirtualTerminal = true);

// Writes `bytes` to a console; false with the system's error code in `error`.
bool WriteConsoleBytes(HANDLE console, LineView bytes, DWORD& error);

// Reads typed text from a console as UTF-8 into `into`, at most `size`
// bytes; 0 at the end of input (Ctrl-Z at the start of a line). False with
// the system's error code in `error`.
bool ReadConsoleBytes(HANDLE console, char* into, size_t size, size_t& got, DWORD& error);

// The console's colours, modes and code page as they were before the run;
// safe to call from the interrupt handler. `resetColours`: the colours the
// program set are taken back first (an interrupted run). It stays given
// back: nothing written later sets it up again.
void RestoreConsoleOutput(bool resetColours);
// Gives the console back, so that the next write sets it up anew.
void ReleaseConsoleOutput();

}  // namespace kromatix
