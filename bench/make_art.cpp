// Writes made-up art for the whole-run comparison:
//   kromatix_make_art [--erase-in-colour] [--rows=N] FOLDER [COUNT]
// puts COUNT (200 unless given) typical 25-row coloured screens into FOLDER
// as art0000.ans, art0001.ans, ...; --erase-in-colour makes each start by
// erasing the screen in bright white on blue, --rows=N makes each N rows
// tall.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "art_samples.h"

int main(int argc, char** argv) {
  bool erasesInColour = false;
  int rows = 25;
  int at = 1;
  for (; at < argc && argv[at][0] == '-'; ++at) {
    if (std::strcmp(argv[at], "--erase-in-colour") == 0) {
      erasesInColour = true;
    } else if (std::strncmp(argv[at], "--rows=", 7) == 0 && std::atoi(argv[at] + 7) > 0) {
      rows = std::atoi(argv[at] + 7);
    } else {
      break;
    }
  }
  if (argc - at < 1 || argc - at > 2) {
    std::fprintf(stderr, "usage: %s [--erase-in-colour] [--rows=N] FOLDER [COUNT]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[at];
  const int count = argc - at == 2 ? std::atoi(argv[at + 1]) : 200;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/art%04d.ans", i);
    std::ofstream file(folder + name, std::ios::binary);
    file << kromatix_bench::TypicalScreen(static_cast<uint32_t>(i), erasesInColour, rows);
    if (!file) {
      std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
