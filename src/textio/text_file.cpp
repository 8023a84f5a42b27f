#include "textio/text_file.h"

#include <errno.h>

#include "textio/failure_stop.h"
#include "textio/terminal_text.h"

namespace kromatix {

namespace {

inline constexpr char kCtrlZ = 0x1A;

}  // namespace

void StoreOutput(TextFile& file) {
  if (file.fd < 0 || file.output.empty()) return;
  if (!WriteAll(file.fd, file.output)) StopOnFailure(kWriteFailure, "write", file.name, errno);
  file.output.clear();
}

void OpenMemoryForReading(TextFile& file, LineView bytes) {
  file.name = "memory";
  OpenInputMemory(file.ownInput, bytes, file.name);
  file.input = &file.ownInput;
  file.ownsFd = false;
}

void CreateMemoryForWriting(TextFile& file) {
  file.name = "memory";
  file.fd = -1;
  file.ownsFd = false;
  file.holdsAll = false;
  file.output.clear();
}

bool AtEnd(TextFile& file) {
  InputBuffer& input = *file.input;
  return !FillInput(input) || input.data[input.position] == kCtrlZ;
}

namespace {

// The bytes that end a line's text: CR, LF and Ctrl-Z.
constexpr LineStops kLineStops = {{'\r', '\n', kCtrlZ}, 3};

}  // namespace

void ReadLine(TextFile& file, LineText& line) {
  line.clear();
  InputBuffer& input = *file.input;
  const int stop = ReadUntilStop(input, kLineStops, kLongestLine, line);
  // A Ctrl-Z is never consumed: the file ends there.
  if (stop < 0 || stop == kCtrlZ) return;
  ++input.position;
  // A CR LF pair is one line end.
  if (stop == '\r' && FillInput(input) && input.data[input.position] == '\n') ++input.position;
}

void WriteText(TextFile& file, LineView text) {
  if (file.shownOnTerminal) {
    // PCB lines sent to a terminal are shown, not obeyed.
    AppendPcbShown(text, file.terminalUtf8, file.output);
  } else {
    file.output.append(text);
  }
  if (file.output.size() >= kOutputBufferSize && !file.holdsAll) StoreOutput(file);
}

void WriteChar(TextFile& file, uint8_t byte) {
  const char character = static_cast<char>(byte);
  WriteText(file, LineView(&character, 1));
}

void EndLine(TextFile& file) { WriteText(file, "\r\n"); }

}  // namespace kromatix
