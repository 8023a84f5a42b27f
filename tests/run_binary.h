#pragma once

// Runs the built kromatix binary as a user would: answers on standard input,
// the console on standard error, PCB lines (if asked for) on standard output.

#include <string>
#include <vector>

namespace kromatix_tests {

struct BinaryRun {
  int status = -1;       // exit status, or -1 when killed
  int signal = 0;        // the signal that ended it, if any
  std::string output;    // standard output
  std::string console;   // standard error
  long peakKilobytes = 0;
};

struct RunOptions {
  std::string input;              // standard input, then closed
  std::string directory;          // working directory, if not empty
  std::string inputFile;          // standard input read from this file instead
  std::string outputFile;         // standard output written to this file instead
  bool closeOutputEarly = false;  // standard output is a pipe nobody reads
};

BinaryRun RunKromatix(const RunOptions& options);

// A fresh directory under /tmp, removed by the destructor.
struct ScratchDirectory {
  ScratchDirectory();
  ~ScratchDirectory();
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const;
  std::string Get(const std::string& name) const;
  bool Exists(const std::string& name) const;
  std::vector<std::string> Entries() const;
};

}  // namespace kromatix_tests
