#pragma once

// A table case's description as the name of a parameterized test: letters
// and digits only, each word capitalised ("2. /dev/stdout on a pipe" gives
// "2DevStdoutOnAPipe"), so that every case runs, passes, fails or is
// skipped under a name of its own.

#include <cctype>
#include <string>

namespace kromatix_tests {

inline std::string CaseName(const std::string& what) {
  std::string name;
  bool wordStart = true;
  for (const char c : what) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0) {
      name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return name;
}

}  // namespace kromatix_tests
