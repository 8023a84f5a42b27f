#pragma once

// Made-up ANSI art for the benchmarks and the whole-run comparison: no real
// art is needed to measure the converter, only art of the right shape.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kromatix_bench {

// A 25-row coloured screen of a few KB, like most art on a board: runs of
// shading and block characters in changing colours, a title, some cursor
// moves over blank stretches, every line shorter than 80 cells. Different
// seeds give different screens of the same kind. It starts by erasing the
// screen in light grey, or, with `erasesInColour`, in bright white on blue,
// as some boards' screens do; `rows` makes it taller.
std::string TypicalScreen(uint32_t seed, bool erasesInColour = false, int rows = 25);

// The heaviest screen there is: 350 full rows, each cell with its own
// colour sequence, so the PCB file gets a colour code before every cell.
std::string WorstCaseScreen();

// 350 rows of 79 characters of plain text, no sequences at all.
std::string PlainScreen();

// One line of `size` bytes with no line end: coloured art repeated.
std::string LongLine(size_t size);

}  // namespace kromatix_bench
