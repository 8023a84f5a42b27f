/*
 * Turns the program's arguments into a CommandLine and works out the PCB name that belongs to an
 * art file. ParseCommandLine lets getopt_long walk the arguments, stores what it finds, and judges
 * the options against one another only once the walk is over, since they may come in any order.
 * The first thing wrong ends the parse with a message in place of a result. getopt keeps its
 * position in globals (optind, optarg, optopt), so two parses must not run at the same time, and
 * RefusedOption has to be asked before getopt_long is called again. PcbNameFor works on the text
 * of a name alone and touches no file.
 */
#include "run/command_line.h"

#include <getopt.h>

#include <string>

#include "kromatix_version.h"
#include "textio/system/path_name.h"

namespace kromatix {

// The ranges and defaults quoted here are plain text: a changed limit in ParseCommandLine, or a
// changed default in CommandLine, has to be carried over by hand.
const char kUsageText[] =
    "Usage: kromatix [OPTION]... FILE...\n"
    "       kromatix --show [-q] PCBFILE...\n"
    "       kromatix\n"
    "Convert ANSI-art screens (text with ANSI escape sequences, code page 437)\n"
    "into PCB colour-code files. With no argument, kromatix asks for one ANSI\n"
    "file, one PCB file and the number of columns in a dialogue.\n"
    "\n"
    "Each FILE is converted into FILE with the extension of its name replaced\n"
    "by .pcb, or .pcb added (MENU.ANS gives MENU.PCB, art.ans gives art.pcb).\n"
    "FILE - is standard input; its PCB goes to standard output.\n"
    "\n"
    "  -o, --output=PCB     write the PCB file as PCB (one FILE only; - is\n"
    "                       standard output)\n"
    "  -d, --directory=DIR  write each PCB file into DIR, made if missing\n"
    "  -r, --recursive      a FILE that is a folder: every *.ans file under it,\n"
    "                       in sorted order; with -d, the same subfolders in DIR\n"
    "      --files0-from=F  also convert the files named in F, each name ended by\n"
    "                       a NUL byte (find -print0); F - is standard input\n"
    "  -j, --jobs=N         convert N files at the same time (0: one per\n"
    "                       processor; default 1)\n"
    "  -c, --columns=N      convert N columns, 1 to 80 (default 80)\n"
    "      --rows=N         draw on a screen of N rows, 1 to 10000 (default\n"
    "                       10000); art below the last row is cut\n"
    "      --preview        show each converted screen on the console\n"
    "  -q, --quiet          show only errors: no warnings, progress or summary\n"
    "      --show           write PCB files to standard output in their colours,\n"
    "                       backgrounds 8 to F bright, as iCE-colour boards show\n"
    "                       them\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "A failure ends the conversion of its file only; the others go on. Exit\n"
    "status: 0 when every file was converted, otherwise the error number of the\n"
    "first failure (2 file not found, 3 path not found, 5 access denied, 8 not\n"
    "enough memory, 100 to 106 and 123: see kromatix(1)); 64 for a wrong command\n"
    "line; 128 + N after signal N. Names that may start with - go after --\n"
    "or as ./NAME (kromatix -- *.ans, kromatix ./*.ans).\n";

// clang-format off
const char kVersionText[] =
    "kromatix " KROMATIX_VERSION "\n"
    "Copyright (C) 2026 the kromatix developers\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";
// clang-format on

namespace {

// Codes for options without a short form. They start at 256, above any character, so they cannot
// be mistaken for a letter from kShortOptions, and RefusedOption can tell the two kinds apart.
enum LongOnly { kPreviewOption = 256, kShowOption, kFilesFromOption, kRowsOption };

}  // namespace

// The leading colon makes getopt_long return ':' for a missing value instead of '?', which gives
// the two errors their own messages. A colon after a letter means that the option takes a value.
const char kShortOptions[] = ":o:d:c:j:rqhV";

// A long form that carries a letter is handled by the same branch as the short option, so an empty
// --directory= is reported as '-d'. The entry of nulls ends the table for getopt_long and must
// stay last.
const option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"directory", required_argument, nullptr, 'd'},
    {"columns", required_argument, nullptr, 'c'},
    {"preview", no_argument, nullptr, kPreviewOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"show", no_argument, nullptr, kShowOption},
    {"recursive", no_argument, nullptr, 'r'},
    {"files0-from", required_argument, nullptr, kFilesFromOption},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"rows", required_argument, nullptr, kRowsOption},
    {nullptr, 0, nullptr, 0},
};

namespace {

// Decimal digits only, lowest to highest: no sign, no blank, nothing after
// them.
bool ReadCount(LineView text, int lowest, int highest, int& count) {
  // Without this, an empty text would skip the loop and count as 0, which -j accepts.
  if (text.empty()) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after each digit, so that a long row of digits cannot overflow: with a highest of 80,
    // "9999" is refused at 99. Leading zeros do no harm: "080" goes 0, 8, 80.
    if (value > highest) return false;
  }
  if (value < lowest) return false;
  // Written only on success; a refused text leaves the caller's count as it was.
  count = value;
  return true;
}

// Starts from a new CommandLine, so the options read before the error are dropped and only the
// mode and the message differ from the defaults.
CommandLine UsageError(LineView message) {
  CommandLine wrong;
  wrong.mode = RunMode::UsageError;
  wrong.usageError.assign(message);
  return wrong;
}

// The option getopt_long has just refused, as the user typed it: a long
// option whole (getopt has always stepped past it), a short one as "-x".
LineText RefusedOption(int argc, char** argv) {
  const int at = optind - 1;
  if (at > 0 && at < argc && LineView(argv[at]).starts_with("--")) return argv[at];
  // The bound keeps the LongOnly codes out of the cast to char, where they would turn into an
  // unrelated character.
  if (optopt > 0 && optopt < 256) return LineText("-") + static_cast<char>(optopt);
  return at > 0 && at < argc ? argv[at] : "";
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  // Only a line with no arguments at all keeps the default mode, Dialogue. A lone -q goes on and
  // ends as "no FILE given".
  if (argc <= 1) return line;
  bool show = false;
  bool help = false;
  bool version = false;
  bool columnsGiven = false;
  bool rowsGiven = false;
  bool jobsGiven = false;
  // Every parse starts afresh, and getopt itself shows no message.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
    if (code == -1) break;
    // PcbNameFor takes an empty directory for none, so an empty -d would put the PCB file beside
    // its art instead of being noticed.
    if ((code == 'o' || code == 'd') && *optarg == '\0') {
      return UsageError(LineText("option '-") + static_cast<char>(code) + "' needs a name, not an empty one");
    }
    // Has its own message because this code is no letter that could be put after a '-'.
    if (code == kFilesFromOption && *optarg == '\0') {
      return UsageError("option '--files0-from' needs a name, not an empty one");
    }
    if (code == 'o') {
      line.hasOutput = true;
      line.output = optarg;
    } else if (code == 'd') {
      line.hasDirectory = true;
      line.directory = optarg;
    } else if (code == 'c') {
      // Remembered apart from the value: "-c 80" leaves columnCount at its default, yet --show
      // must still refuse it.
      columnsGiven = true;
      int columns = 0;
      if (!ReadCount(optarg, 1, 80, columns)) {
        return UsageError(LineText("invalid number of columns '") + optarg + "' (1 to 80)");
      }
      // The cast loses nothing, as ReadCount has kept the value within 1 to 80.
      line.columnCount = static_cast<int16_t>(columns);
    } else if (code == kRowsOption) {
      rowsGiven = true;
      int rows = 0;
      if (!ReadCount(optarg, 1, kMostRows, rows)) {
        return UsageError(LineText("invalid number of rows '") + optarg + "' (1 to " + std::to_string(kMostRows) + ")");
      }
      line.rows = static_cast<int16_t>(rows);
    } else if (code == 'j') {
      jobsGiven = true;
      // 0 is a valid count here and is handed on as 0, not yet turned into a number of processors.
      if (!ReadCount(optarg, 0, kMostJobs, line.jobs)) {
        return UsageError(LineText("invalid number of jobs '") + optarg + "' (0 to " + std::to_string(kMostJobs) + ")");
      }
    } else if (code == 'r') {
      line.recursive = true;
    } else if (code == kFilesFromOption) {
      line.hasFilesFrom = true;
      line.filesFrom = optarg;
    } else if (code == kPreviewOption) {
      line.preview = true;
    } else if (code == 'q') {
      line.quiet = true;
    } else if (code == kShowOption) {
      show = true;
    } else if (code == 'h') {
      help = true;
    } else if (code == 'V') {
      version = true;
    } else if (code == ':' && RefusedOption(argc, argv).find('=') == LineText::npos) {
      // Some getopt_long (BSD's, MinGW's) also give ':' for a value after
      // an option that takes none, which "=" gives away.
      return UsageError("option '" + RefusedOption(argc, argv) + "' requires an argument");
    } else {
      // Reached by an unknown option such as -x, and by a value given to an option that takes
      // none, as in --preview=yes.
      return UsageError("invalid option '" + RefusedOption(argc, argv) + "'");
    }
  }
  // GNU getopt_long has moved the FILE arguments behind the options by now, in the order they were
  // typed: "a.ans -c 40 b.ans" leaves a.ans and b.ans from optind on.
  for (int at = optind; at < argc; ++at) line.files.emplace_back(argv[at]);

  // Comes before the checks below, so --help needs no FILE and ignores options that do not go
  // together. A malformed option has already returned from the loop, even with --help on the same
  // line.
  if (help) {
    line.mode = RunMode::Help;
    return line;
  }
  if (version) {
    line.mode = RunMode::Version;
    return line;
  }
  // With --files0-from the names come from a list that is not read here, so an empty list of FILE
  // arguments is no error then.
  if (line.files.empty() && !line.hasFilesFrom) return UsageError("no FILE given");
  if (show) {
    if (line.hasOutput || line.hasDirectory || columnsGiven || rowsGiven || line.preview || line.recursive ||
        line.hasFilesFrom || jobsGiven) {
      return UsageError("--show takes no option but -q");
    }
    line.mode = RunMode::Show;
    return line;
  }
  if (line.hasOutput && line.hasDirectory) return UsageError("-o and -d cannot be used together");
  // Neither a list nor a folder tells at this point how many files it stands for, while -o names a
  // single PCB file.
  if (line.hasOutput && (line.hasFilesFrom || line.recursive)) {
    return UsageError("-o cannot be used with --files0-from or -r");
  }
  // The list is ruled out above and at least one FILE is present, so this refuses two or more.
  if (line.hasOutput && line.files.size() != 1) return UsageError("-o names the PCB file of exactly one FILE");
  line.mode = RunMode::Convert;
  return line;
}

LineText PcbNameFor(LineView file, LineView directory, size_t keptFrom) {
  const size_t slash = LastPathSeparator(file);
  const size_t baseStart = slash == LineView::npos ? 0 : slash + 1;
  // Searched in the whole path, so the dot may belong to a folder: in "v.1/readme" it is at 1,
  // before the base name at 4, and does not count. A dot right at the start of the base name does
  // not count either, so ".ans" becomes ".ans.pcb".
  const size_t dot = file.rfind('.');
  const bool hasExtension = dot != LineView::npos && dot > baseStart;
  const size_t stemEnd = hasExtension ? dot : file.size();
  bool letters = false;
  bool lowerCase = false;
  if (hasExtension) {
    for (const char c : file.substr(dot + 1)) {
      if (c >= 'a' && c <= 'z') lowerCase = true;
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters = true;
    }
  }
  // Both flags are needed: "X.123" has no lower case letter but no letter at all, and gets ".pcb".
  const char* extension = letters && !lowerCase ? ".PCB" : ".pcb";
  LineText name;
  if (directory.empty()) {
    name.assign(file.substr(0, stemEnd));
  } else {
    name.assign(directory);
    // The directory is not empty in this branch, so back() has a character to look at. "out/" gets
    // no second separator.
    if (!IsPathSeparator(name.back())) name += '/';
    // Never starts later than the base name, which keeps that name whole and the length below from
    // wrapping round. For "art/2/menu.ans" kept from 4, the base name starts at 6 and the stem
    // ends at 10, so the six characters "2/menu" are appended.
    const size_t keptStart = keptFrom == kBaseNameOnly || keptFrom > baseStart ? baseStart : keptFrom;
    name.append(file.substr(keptStart, stemEnd - keptStart));
  }
  name += extension;
  return name;
}

}  // namespace kromatix
