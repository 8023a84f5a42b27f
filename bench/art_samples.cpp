/*
 * Builds ANSI art as byte strings in memory, the same bytes for the same arguments. The random
 * screens and the long line draw colours and characters from one seeded generator, so adding,
 * dropping or reordering a draw changes all the art after it. The worst-case and plain screens are
 * computed from row and column alone.
 */
#include "art_samples.h"

#include <algorithm>

namespace kromatix_bench {

namespace {

// A small fixed generator, so that every run draws the same art.
struct Random {
  uint32_t state;
  uint32_t Below(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly (the lowest just alternates), so they are
    // dropped. n must not be 0.
    return (state >> 8) % n;
  }
};

const char kShades[] = "\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xC4\xCD\xBA\xB3 ";

// Forms 1 and 3 send no reset, so the earlier background stays, and bold lasts until form 0 or 2.
void AppendColour(std::string& art, Random& random) {
  const uint32_t form = random.Below(4);
  const std::string foreground = std::to_string(30 + random.Below(8));
  const std::string background = std::to_string(40 + random.Below(8));
  if (form == 0) {
    art += "\x1b[0;1;" + foreground + ";" + background + "m";
  } else if (form == 1) {
    art += "\x1b[" + foreground + "m";
  } else if (form == 2) {
    art += "\x1b[0;" + foreground + ";" + background + "m";
  } else {
    art += "\x1b[1;" + foreground + "m";
  }
}

}  // namespace

std::string TypicalScreen(uint32_t seed, bool erasesInColour, int rows) {
  Random random{seed * 2654435761u + 1};
  std::string art = erasesInColour ? "\x1b[0;1;37;44m\x1b[2J" : "\x1b[0m\x1b[2J";
  for (int row = 1; row <= rows; ++row) {
    int used = 0;
    const int width = 50 + static_cast<int>(random.Below(30));  // 50..79 cells
    if (row == 2) {
      art += "\x1b[0;1;37;44m  -=[ kromatix bench art #" + std::to_string(seed) + " ]=-  ";
      used += 30 + static_cast<int>(std::to_string(seed).size());
    }
    while (used < width) {
      if (random.Below(8) == 0) {
        const int skip = 1 + static_cast<int>(random.Below(6));
        // A move that would reach the width ends the row: at 46 of 50 cells, a skip of 4 stops it.
        if (used + skip >= width) break;
        art += "\x1b[" + std::to_string(skip) + "C";
        used += skip;
        continue;
      }
      AppendColour(art, random);
      const int run = std::min(1 + static_cast<int>(random.Below(10)), width - used);
      for (int i = 0; i < run; ++i) art += kShades[random.Below(sizeof kShades - 1)];
      used += run;
    }
    if (row == rows) art += "\x1b[0m";
    art += "\r\n";
  }
  return art;
}

std::string WorstCaseScreen() {
  std::string art;
  for (int row = 0; row < 350; ++row) {
    // 80 cells fill the row and wrap the cursor, so the line end adds no row.
    for (int column = 0; column < 80; ++column) {
      // Neighbouring cells always differ in foreground or bold; row 0, column 9 gives 1;31;43.
      const int colour = (row + column) % 16;
      art += "\x1b[" + std::string(colour >= 8 ? "1;" : "0;") + std::to_string(30 + colour % 8) + ";" +
             std::to_string(40 + (row + 3 * column) % 8) + "m";
      art += kShades[(row + column) % (sizeof kShades - 1)];
    }
    art += "\r\n";
  }
  return art;
}

std::string PlainScreen() {
  std::string art;
  const std::string text = "The quick brown fox jumps over the lazy dog, then naps in the sun by the walls.";
  for (int row = 0; row < 350; ++row) {
    art += text;
    art += "\r\n";
  }
  return art;
}

std::string LongLine(size_t size) {
  Random random{7};
  std::string piece;
  while (piece.size() < 4096) {
    AppendColour(piece, random);
    // Below(12) leaves out the space, the last of the 13 shades.
    for (uint32_t i = 0, run = 1 + random.Below(10); i < run; ++i) piece += kShades[random.Below(12)];
  }
  // The last copy is cut to the bytes left, even inside a sequence.
  std::string art;
  art.reserve(size);
  while (art.size() < size) art.append(piece, 0, std::min(piece.size(), size - art.size()));
  return art;
}

}  // namespace kromatix_bench
