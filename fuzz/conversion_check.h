#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kromatix_fuzz {

// One fuzz input: the low four bits of the first byte give the length of
// the column answer that follows it, the high four bits the screen's
// height (0: the dialogue's 350 rows; others from 1 to 2,000 rows); every
// byte after the answer is the ANSI file.
//
// Converts it in memory and checks what must hold for any input:
// - the converter's whole grid, row 0 and column 0 included, and its
//   drawing state equal an independent model's, so no store went astray;
// - reads outside the grid give a blank cell;
// - the console shows one dot per line read and the right line report;
// - the PCB file, read back along the model's cells, holds rowCount rows:
//   a code ("@X" and two upper-case hexadecimal digits) wherever the
//   attribute changes, starting from the reader's light grey, and nowhere
//   else; below 80 columns columnCount cells and CR LF per row; at 80
//   columns no trailing light grey space (but the one that stands for an
//   empty row after a full one) and no CR LF after a row that reaches
//   column 80;
// - a reader that wraps as soon as column 80 is written and one that waits
//   for the next character both show the model's rows from it.
// Returns a description of the first thing that does not hold, or "".
std::string CheckConversion(const uint8_t* data, size_t size);

// Two conversions in one process, as a batch makes them: the whole input,
// then its second half as an input of its own, each checked as above
// against a model that starts afresh, so that nothing the first one left
// behind can change the second.
std::string CheckTwoConversions(const uint8_t* data, size_t size);

// Checks ParameterValue against the independent reading; "" when they agree.
std::string CheckParameterValue(const uint8_t* data, size_t size);

}  // namespace kromatix_fuzz
