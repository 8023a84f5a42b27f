#pragma once

#include <getopt.h>

#include <vector>

#include "common/line_text.h"

namespace kromatix {

// The program's arguments as the command line reads them: the system's own
// on POSIX; on Windows taken from the wide command line, converted to
// UTF-8, with the wildcards of file arguments expanded (cmd.exe leaves
// that to the program); which words are option values, never expanded, is
// read from the command line's own option table, which `main` hands in.
struct ProgramArguments {
  std::vector<LineText> texts;
  std::vector<char*> pointers;  // argv-style, ended by a null pointer
  int count = 0;
};

// The options as getopt_long takes them.
struct OptionTable {
  const char* shortOptions;
  const option* longOptions;
};

void ReadProgramArguments(int argc, char** argv, const OptionTable& options, ProgramArguments& arguments);

}  // namespace kromatix
