#pragma once

// A fresh folder under /tmp for one test, removed with everything in it when
// the test ends. Tests that write files aim at it, never at a shared path.

#include <string>
#include <vector>

namespace kromatix_tests {

struct ScratchDirectory {
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const;
  std::string Get(const std::string& name) const;
  bool Exists(const std::string& name) const;  // a dangling link counts
  // The names in the folder itself, sorted, without "." and "..".
  std::vector<std::string> Entries() const;
};

}  // namespace kromatix_tests
