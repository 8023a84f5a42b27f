#pragma once

namespace kromatix {

// The system's own error codes that have an error number of their own (2
// missing file, 3 missing folder, 5 access denied), one table per
// platform, ended by a number 0.
struct SystemErrorNumber {
  int code;
  int number;
};
extern const SystemErrorNumber kSystemErrorNumbers[];

}  // namespace kromatix
