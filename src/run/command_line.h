#pragma once

#include <getopt.h>

#include <cstdint>
#include <vector>

#include "common/line_text.h"
#include "screen/screen_grid.h"

namespace kromatix {

// What the command line asks for. No arguments at all is the dialogue;
// FILE arguments are converted (or, with --show, shown) without a question.
enum class RunMode { Dialogue, Convert, Show, Help, Version, UsageError };

struct CommandLine {
  RunMode mode = RunMode::Dialogue;
  std::vector<LineText> files;  // in argument order; "-" is standard input
  bool hasOutput = false;       // -o: the one FILE's PCB name ("-" standard output)
  LineText output;
  bool hasDirectory = false;  // -d: every PCB goes into this folder
  LineText directory;
  int16_t columnCount = 80;   // -c
  int16_t rows = kMostRows;   // --rows: the screen's height
  bool preview = false;       // --preview
  bool quiet = false;         // -q
  bool hasFilesFrom = false;  // --files0-from: more FILE names, each ended by a NUL
  LineText filesFrom;         // "-" is standard input
  bool recursive = false;     // -r: a FILE that is a directory stands for its art files
  int jobs = 1;               // -j: files converted at the same time; 0 one per processor
  LineText usageError;        // the one line shown for a usage error
};

inline constexpr int kUsageFailure = 64;  // EX_USAGE
// The most files -j converts at the same time.
inline constexpr int kMostJobs = 256;

// Reads the options the GNU way (getopt_long: short and long forms, "--"
// ends them, options and files in any order).
CommandLine ParseCommandLine(int argc, char** argv);

// The PCB name of an art file: the extension of its base name (what follows
// the last dot, unless that dot starts the name) replaced by ".pcb", or
// ".pcb" added when there is none; ".PCB" when the extension has letters
// and none of them is lower case (MENU.ANS gives MENU.PCB). With a
// directory, the derived name in that directory: the part of `file` from
// `keptFrom` on (a path below a folder that -r walked), or its base name.
inline constexpr size_t kBaseNameOnly = LineView::npos;
LineText PcbNameFor(LineView file, LineView directory = {}, size_t keptFrom = kBaseNameOnly);

// The options, as getopt_long takes them: also what tells an option's value
// from a FILE where the program expands wildcards itself (Windows).
extern const char kShortOptions[];
extern const option kOptions[];

// The text of --help and of --version.
extern const char kUsageText[];
extern const char kVersionText[];

}  // namespace kromatix
