#include "textio/system/console_device_windows.h"

#include <stdlib.h>

#include <string>

#include "common/parameter_value.h"

namespace kromatix {

namespace {

struct ConsoleOutput {
  HANDLE handle = nullptr;
  DWORD originalMode = 0;
  bool modeChanged = false;
  UINT originalCodePage = 0;
  bool codePageChanged = false;
  bool virtualTerminal = false;
  WORD originalAttributes = 0x07;
  WORD attributes = 0x07;
  // A sequence cut between two writes (classic console only).
  SequenceReader sequence;
  // A UTF-8 character cut between two writes.
  char pending[4] = {};
  size_t pendingCount = 0;
  // The last character written filled the screen line and the console
  // moved to the next one at once.
  bool wrapped = false;
};
ConsoleOutput output;

// ANSI colour order (red, green, blue bits) as console attribute bits.
WORD ConsoleColour(int ansi) {
  return static_cast<WORD>(((ansi & 1) ? FOREGROUND_RED : 0) | ((ansi & 2) ? FOREGROUND_GREEN : 0) |
                           ((ansi & 4) ? FOREGROUND_BLUE : 0));
}

// The one sequence besides SGR that the console writes: ESC [ K, erase to
// the end of the line (a progress line drawn over itself).
void EraseToLineEnd(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(console, &screen) == 0) return;
  const DWORD count = static_cast<DWORD>(screen.dwSize.X - screen.dwCursorPosition.X);
  DWORD done = 0;
  FillConsoleOutputCharacterW(console, L' ', count, screen.dwCursorPosition, &done);
  FillConsoleOutputAttribute(console, output.attributes, count, screen.dwCursorPosition, &done);
}

void EndSequence(HANDLE console, char final) {
  if (final == 'm') {
    output.attributes = AttributesAfterSgr(output.sequence.parameters, output.attributes, output.originalAttributes);
    SetConsoleTextAttribute(console, output.attributes);
  } else if (final == 'K') {
    EraseToLineEnd(console);
  }
}

bool WriteWide(HANDLE console, const std::wstring& text, DWORD& error) {
  size_t at = 0;
  while (at < text.size()) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(text.size() - at < 16384 ? text.size() - at : 16384);
    if (WriteConsoleW(console, text.data() + at, count, &written, nullptr) == 0 || written == 0) {
      error = GetLastError();
      return false;
    }
    at += written;
  }
  return true;
}

// UTF-8 text without line ends as UTF-16; a character cut at the end
// waits for the next write.
bool WriteLinePart(HANDLE console, LineView bytes, DWORD& error) {
  std::string text(output.pending, output.pendingCount);
  output.pendingCount = 0;
  text.append(bytes);
  size_t complete = text.size();
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > back) complete = text.size() - back;
    break;
  }
  output.pendingCount = text.size() - complete;
  for (size_t i = 0; i < output.pendingCount; ++i) output.pending[i] = text[complete + i];
  if (complete == 0) return true;
  const int size = static_cast<int>(complete);
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  if (!WriteWide(console, wide, error)) return false;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  output.wrapped = GetConsoleScreenBufferInfo(console, &screen) != 0 && screen.dwCursorPosition.X == 0;
  return true;
}

// UTF-8 text with LF line ends. A terminal keeps the cursor on a full line
// until the next character comes, so the line end after a full row gives
// one line; a console that has already moved on to the next line (without
// virtual-terminal processing, or a console that ignores
// DISABLE_NEWLINE_AUTO_RETURN) takes that line end as done.
bool WriteText(HANDLE console, LineView bytes, DWORD& error) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const LineView part = bytes.substr(0, end);
    if (!part.empty() && !WriteLinePart(console, part, error)) return false;
    if (end == LineView::npos) break;
    if (!output.wrapped && !WriteWide(console, L"\r\n", error)) return false;
    output.wrapped = false;
    bytes.remove_prefix(end + 1);
  }
  return true;
}

void RestoreAtExit() { RestoreConsoleOutput(false); }

}  // namespace

bool ReadSequenceByte(SequenceReader& reader, char c, char& finalByte) {
  finalByte = 0;
  if (reader.state == 0) {
    if (c != '\x1b') return false;
    reader.state = 1;
  } else if (reader.state == 1) {
    reader.state = c == '[' ? 2 : 0;
    reader.parameters.clear();
  } else if (c >= 0x40 && c <= 0x7E) {
    finalByte = c;
    reader.state = 0;
  } else {
    reader.parameters += c;
  }
  return true;
}

WORD AttributesAfterSgr(LineView parameters, WORD current, WORD original) {
  constexpr WORD kForeground = 0x0F;
  constexpr WORD kBackground = 0xF0;
  WORD a = current;
  size_t at = 0;
  do {
    const size_t end = parameters.find(';', at);
    const int code = ParameterValue(parameters.substr(at, end == LineView::npos ? end : end - at));
    at = end == LineView::npos ? end : end + 1;
    if (code == 0) {
      a = original;
    } else if (code >= 30 && code <= 37) {
      a = static_cast<WORD>((a & kBackground) | ConsoleColour(code - 30));
    } else if (code >= 90 && code <= 97) {
      a = static_cast<WORD>((a & kBackground) | ConsoleColour(code - 90) | FOREGROUND_INTENSITY);
    } else if (code == 39) {
      a = static_cast<WORD>((a & kBackground) | (original & kForeground));
    } else if (code >= 40 && code <= 47) {
      a = static_cast<WORD>((a & kForeground) | ConsoleColour(code - 40) << 4);
    } else if (code >= 100 && code <= 107) {
      a = static_cast<WORD>((a & kForeground) | ConsoleColour(code - 100) << 4 | BACKGROUND_INTENSITY);
    } else if (code == 49) {
      a = static_cast<WORD>((a & kForeground) | (original & kBackground));
    }
  } while (at != LineView::npos);
  return a;
}

void PrepareConsoleOutput(HANDLE console, bool tryVirtualTerminal) {
  if (output.handle != nullptr) return;
  output = ConsoleOutput{};
  output.handle = console;
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(console, &screen) != 0)
    output.originalAttributes = output.attributes = screen.wAttributes;
  if (tryVirtualTerminal && GetConsoleMode(console, &output.originalMode) != 0) {
    const DWORD wanted = output.originalMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    // The delayed wrap of a terminal: a full 80-column row and its line
    // break give one line, not two.
    if (SetConsoleMode(console, wanted | DISABLE_NEWLINE_AUTO_RETURN) != 0 || SetConsoleMode(console, wanted) != 0) {
      output.virtualTerminal = true;
      output.modeChanged = true;
    }
  }
  if (output.virtualTerminal) {
    output.originalCodePage = GetConsoleOutputCP();
    output.codePageChanged = output.originalCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0;
  }
  static const bool restoredAtExit = atexit(RestoreAtExit) == 0;
  (void)restoredAtExit;
}

bool WriteConsoleBytes(HANDLE console, LineView bytes, DWORD& error) {
  PrepareConsoleOutput(console);
  error = 0;
  if (output.virtualTerminal) return WriteText(console, bytes, error);
  // Classic console: the SGR colours become attributes.
  size_t textStart = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool textBefore = output.sequence.state == 0;
    char final = 0;
    if (!ReadSequenceByte(output.sequence, bytes[i], final)) continue;
    if (textBefore && i > textStart && !WriteText(console, bytes.substr(textStart, i - textStart), error)) return false;
    if (final != 0) EndSequence(console, final);
    textStart = i + 1;
  }
  if (output.sequence.state == 0 && textStart < bytes.size()) return WriteText(console, bytes.substr(textStart), error);
  return true;
}

bool ReadConsoleBytes(HANDLE console, char* into, size_t size, size_t& got, DWORD& error) {
  got = 0;
  error = 0;
  wchar_t typed[4096];
  // A UTF-16 unit takes at most three UTF-8 bytes.
  DWORD wanted = static_cast<DWORD>(size / 3 < 4096 ? size / 3 : 4096);
  if (wanted == 0) wanted = 1;
  DWORD read = 0;
  if (ReadConsoleW(console, typed, wanted, &read, nullptr) == 0) {
    error = GetLastError();
    return false;
  }
  // Ctrl-Z at the start of a line ends the input, as Ctrl-D does on a terminal.
  if (read == 0 || typed[0] == 0x1A) return true;
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, typed, static_cast<int>(read), into, static_cast<int>(size), nullptr, nullptr);
  got = bytes > 0 ? static_cast<size_t>(bytes) : 0;
  return true;
}

void RestoreConsoleOutput(bool resetColours) {
  if (output.handle == nullptr) return;
  DWORD written = 0;
  if (output.virtualTerminal) {
    if (resetColours) WriteConsoleW(output.handle, L"\x1b[0m", 4, &written, nullptr);
  } else if (output.attributes != output.originalAttributes) {
    SetConsoleTextAttribute(output.handle, output.originalAttributes);
    output.attributes = output.originalAttributes;
  }
  if (output.codePageChanged) SetConsoleOutputCP(output.originalCodePage);
  if (output.modeChanged) SetConsoleMode(output.handle, output.originalMode);
  output.codePageChanged = output.modeChanged = false;
}

void ReleaseConsoleOutput() {
  RestoreConsoleOutput(false);
  output.handle = nullptr;
}

}  // namespace kromatix
