#pragma once

#include "common/line_text.h"

namespace kromatix {

// What the failure stop needs of the system, one source per platform.

// The system's own error codes that have an error number of their own (2
// missing file, 3 missing folder, 5 access denied), ended by a number 0.
struct SystemErrorNumber {
  int code;
  int number;
};
extern const SystemErrorNumber kSystemErrorNumbers[];

// The codes that mean that the storage is full (a full disk, a quota),
// ended by 0.
extern const int kStorageFullErrors[];

// The code of a file that is not there.
extern const int kMissingFileError;

// The system's own text for an error code, without a final period.
LineText SystemErrorText(int systemError);

}  // namespace kromatix
