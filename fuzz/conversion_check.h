#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kromatix_fuzz {

// One fuzz input: the low four bits of the first byte give the length of
// the column answer that follows it; every byte after the answer is the
// ANSI file.
//
// Converts it in memory and checks what must hold for any input:
// - the converter's whole grid, row 0 and column 0 included, and its
//   drawing state equal an independent model's, so no store went astray;
// - reads outside the grid give a blank cell;
// - the console shows one dot per line read and the right line report;
// - the PCB file holds exactly rowCount CR LF lines, and decoding each one
//   gives, for columns 1..columnCount, the grid's characters and
//   attributes: wherever the attribute changes (starting from the one the
//   scan ended with) there is "@X" and two upper-case hexadecimal digits
//   naming it, and nowhere else.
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
