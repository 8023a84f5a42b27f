/*
 * Hands out input bytes between `position` and `end`, either straight from memory or refilled
 * block by block from a descriptor. FillInput replaces the block only once all of it is used.
 */
#include "textio/input_buffer.h"

#include <errno.h>
#include <unistd.h>

#include "textio/failure_stop.h"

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
}

// The bytes are not copied, so they must outlive the reading; fd -1 keeps FillInput from
// refilling.
void OpenInputMemory(InputBuffer& input, LineView bytes, LineView name) {
  input.fd = -1;
  input.name.assign(name);
  input.data = bytes.data();
  input.position = 0;
  input.end = bytes.size();
}

bool FillInput(InputBuffer& input) {
  if (input.position < input.end) return true;
  if (input.fd < 0 || input.ended) return false;
  if (!input.storage) input.storage = std::make_unique_for_overwrite<char[]>(kInputBlockSize);
  input.data = input.storage.get();
  input.position = input.end = 0;
  for (;;) {
    const ssize_t got = read(input.fd, input.storage.get(), kInputBlockSize);
    if (got >= 0) {
      input.end = static_cast<size_t>(got);
      // A read of 0 bytes is remembered as the end only under `endIsFinal`; otherwise the next
      // call reads again.
      input.ended = got == 0 && input.endIsFinal;
      return got > 0;
    }
    if (errno != EINTR) StopOnFailure(ErrorNumber(errno, kReadFailure), "read", input.name, errno);
  }
}

}  // namespace kromatix
