// Writes made-up art for the whole-run comparison:
//   kromatix_make_art FOLDER [COUNT]
// puts COUNT (200 unless given) typical 25-row coloured screens into FOLDER
// as art0000.ans, art0001.ans, ...

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "art_samples.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FOLDER [COUNT]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int count = argc == 3 ? std::atoi(argv[2]) : 200;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/art%04d.ans", i);
    std::ofstream file(folder + name, std::ios::binary);
    file << kromatix_bench::TypicalScreen(static_cast<uint32_t>(i));
    if (!file) {
      std::fprintf(stderr, "%s: cannot write %s%s\n", argv[0], folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
