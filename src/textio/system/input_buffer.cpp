#include "textio/system/input_buffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/system/descriptor_io.h"

namespace kromatix {

InputBuffer& StandardInput() {
  static InputBuffer input = [] {
    InputBuffer made;
    made.fd = 0;
    made.name = "standard input";
    return made;
  }();
  return input;
}

void OpenInputDescriptor(InputBuffer& input, int fd, LineView name) {
  input.fd = fd;
  input.name.assign(name);
  input.data = nullptr;
  input.position = input.end = 0;
  input.endIsFinal = true;
  input.ended = false;
  input.holdBack = input.held = 0;
}

void OpenInputMemory(InputBuffer& input, LineView bytes, LineView name) {
  input.fd = -1;
  input.name.assign(name);
  input.data = bytes.data();
  input.position = 0;
  input.end = bytes.size();
  input.holdBack = input.held = 0;
  ++input.block;
}

bool FillInput(InputBuffer& input) {
  if (input.position < input.end) return true;
  // What is held once the hold is over follows the text.
  if (input.held > 0 && input.holdBack == 0) return false;
  if (input.fd < 0 || input.ended) return false;
  if (!input.storage) input.storage = std::make_unique_for_overwrite<char[]>(kInputBlockSize);
  char* storage = input.storage.get();
  // The bytes held back move to the front, and the block fills up behind.
  if (input.held > 0) memmove(storage, input.data + input.end, input.held);
  input.data = storage;
  input.position = input.end = 0;
  ++input.block;
  for (;;) {
    const size_t got = ReadDescriptor(input.fd, storage + input.held, kInputBlockSize - input.held, input.name);
    if (got == 0) {
      input.ended = input.endIsFinal;
      return false;
    }
    const size_t buffered = input.held + got;
    input.end = buffered > input.holdBack ? buffered - input.holdBack : 0;
    input.held = buffered - input.end;
    if (input.end > 0) return true;
  }
}

namespace {

// The line buffer grows in powers of two from one input block up to the
// bound itself, so a line of the longest length takes about its own size
// and never twice that.
void AppendBounded(LineText& line, const char* bytes, size_t count, size_t longest) {
  if (line.size() >= longest) return;
  count = std::min(count, longest - line.size());
  const size_t needed = line.size() + count;
  if (needed > line.capacity()) line.reserve(std::min(longest, std::bit_ceil(std::max(needed, kInputBlockSize))));
  line.append(bytes, count);
}

// Where the next `stop` byte of the buffered block is (or the block's end).
// A position found earlier still holds while it lies ahead, so each byte of
// a block is searched once per stop byte, however short its lines.
size_t NextStop(InputBuffer& input, size_t slot, char stop) {
  InputBuffer::StopSeen& seen = input.stopsSeen[slot];
  if (seen.byte != stop || seen.block != input.block || seen.at < input.position) {
    const void* found = memchr(input.data + input.position, stop, input.end - input.position);
    seen.byte = stop;
    seen.block = input.block;
    seen.at = found ? static_cast<size_t>(static_cast<const char*>(found) - input.data) : input.end;
  }
  return seen.at;
}

}  // namespace

int ReadUntilStop(InputBuffer& input, const LineStops& stops, size_t longest, LineText& line) {
  while (FillInput(input)) {
    const char* start = input.data + input.position;
    const size_t available = input.end - input.position;
    size_t stopAt = input.end;
    for (int i = 0; i < stops.count; ++i) {
      stopAt = std::min(stopAt, NextStop(input, static_cast<size_t>(i), stops.bytes[static_cast<size_t>(i)]));
    }
    const size_t taken = stopAt - input.position;
    AppendBounded(line, start, taken, longest);
    input.position += taken;
    if (taken < available) return static_cast<uint8_t>(start[taken]);
  }
  return -1;
}

}  // namespace kromatix
