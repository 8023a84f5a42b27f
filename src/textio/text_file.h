#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "textio/input_buffer.h"

namespace kromatix {

// A text file read line by line or written through a buffer.
//
// A PCB file that names a regular file or nothing is written into a new
// temporary file in the same directory and renamed over the name when it is
// closed, so a failed run never leaves a half-written or emptied file. Any
// other target (a device, a FIFO) and standard output are written in place;
// standard output on a terminal gets the PCB lines in readable form.
struct TextFile {
  LineText name;  // as shown in messages
  InputBuffer ownInput;
  InputBuffer* input = nullptr;  // own input, or the shared standard input

  int fd = -1;           // -1: written bytes stay in `output` (in-memory use)
  bool ownsFd = false;
  LineText output;       // written, not yet stored
  // Standard output on a terminal: the bytes are shown as the console shows
  // art, through `shown`, so that none acts as a control.
  bool shownOnTerminal = false;
  bool terminalUtf8 = false;
  LineText shown;
  LineText targetPath;   // the file replaced on close
  LineText temporaryPath;
};

// Lines are kept whole up to this length; the rest of a longer line is
// passed over, so memory stays bounded on any input.
inline constexpr size_t kLongestLine = 16 * 1024 * 1024;

// An empty name means standard input.
void OpenForReading(TextFile& file, LineView name);
// An empty name means standard output.
void CreateForWriting(TextFile& file, LineView name);

void OpenMemoryForReading(TextFile& file, LineView bytes);
void CreateMemoryForWriting(TextFile& file);

// True when no byte is left or the next one is Ctrl-Z: nothing after a
// Ctrl-Z is ever read.
bool AtEnd(TextFile& file);

// The bytes up to, not including, the next line end or Ctrl-Z. A line ends
// at CR LF, at a lone CR or at a lone LF, and the line end is consumed; a
// Ctrl-Z is not.
void ReadLine(TextFile& file, LineText& line);

void WriteText(TextFile& file, LineView text);
void WriteChar(TextFile& file, uint8_t byte);
// CR LF.
void EndLine(TextFile& file);

// Art piped into standard input owns all of it: what the scan did not read
// (a trailer after a Ctrl-Z, lines past the last row) is passed over, so the
// console's next answer never comes from the art. A terminal is left alone.
void PassOverUnreadInput(TextFile& file);

// Stores what is buffered, closes, and puts a finished PCB file in place.
void CloseFile(TextFile& file);

}  // namespace kromatix
