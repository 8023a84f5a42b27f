#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/line_text.h"

namespace kromatix {

// A buffered byte source: a file descriptor read in blocks, or bytes held in
// memory (fd -1). Standard input has one such buffer, shared by the console
// and by an ANSI file read from standard input, so neither reads ahead of
// the other.
struct InputBuffer {
  int fd = -1;
  LineText name;  // shown in a read failure
  const char* data = nullptr;
  size_t position = 0;
  size_t end = 0;
  std::unique_ptr<char[]> storage;
  // A file that has reported its end is not read again. Standard input is,
  // as a terminal gives more lines after an end of input.
  bool endIsFinal = false;
  bool ended = false;
  // While `holdBack` is not 0, the last `holdBack` bytes read are kept from
  // the reader until the input ends (art whose SAUCE record may follow it
  // with no Ctrl-Z before it). The bytes kept are the `held` bytes from
  // `end` on; with `holdBack` 0 again, those still held follow the text and
  // are not given out as input.
  size_t holdBack = 0;
  size_t held = 0;
  // Which block is buffered, and where in it each stop byte was last
  // found, so that line reading looks at every byte once.
  uint64_t block = 0;
  struct StopSeen {
    char byte = 0;
    uint64_t block = 0;  // 0: not looked for yet
    size_t at = 0;       // the stop's position, or `end` when the block has none
  };
  std::array<StopSeen, 3> stopsSeen{};
};

inline constexpr size_t kInputBlockSize = 64 * 1024;

InputBuffer& StandardInput();

// A file opened for reading; standard input has its own buffer above.
void OpenInputDescriptor(InputBuffer& input, int fd, LineView name);
void OpenInputMemory(InputBuffer& input, LineView bytes, LineView name);

// True when at least one unread byte is buffered, reading the next block if
// needed (and as many as the bytes held back take). A failing read stops
// the program.
bool FillInput(InputBuffer& input);

// The bytes that end a line: one to three of them.
struct LineStops {
  std::array<char, 3> bytes;
  int count;
};

// Reads a line: appends the bytes up to the next stop byte to `line`,
// keeping at most `longest` of them (the rest is passed over, so memory
// stays bounded whatever the input holds). Returns the stop byte, left
// unread, or -1 at the end of input.
int ReadUntilStop(InputBuffer& input, const LineStops& stops, size_t longest, LineText& line);

}  // namespace kromatix
