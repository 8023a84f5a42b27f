#pragma once

#include <cstdint>

namespace kromatix {

// One whole conversion: the dialogue, the scan of the ANSI file into the
// screen grid, the line report, the PCB file and the farewell. Returns the
// exit status of a complete run; any failure ends the program on the spot.
int RunConversion();

// Closes the line of scan dots and shows how many lines were found, or the
// row limit when the art went past it or was cut there; returns the number
// of rows to convert, 0 to 350.
int16_t ReportLineCount(bool artCut);

}  // namespace kromatix
