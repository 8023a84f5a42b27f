#pragma once

#include <cstdint>

#include "common/line_text.h"

#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {

// The column count to ask the user for, as the dialogue does.
inline constexpr int16_t kAskColumnCount = -1;

struct ConversionChoices {
  int16_t columnCount = kAskColumnCount;
  bool showScan = true;     // the dots of the scan and the line report
  bool showPreview = true;  // each converted row, in its colours
};

struct ConversionResult {
  int16_t rowCount = 0;
  bool artCut = false;        // the art went on past the last row
  int drawnWidth = 0;         // the columns its SAUCE record says it was drawn for; 0 unknown
  bool column80Lost = false;  // fewer than 80 columns converted, and column 80 held art
};

// One conversion from an open ANSI file to an open PCB file, the same for
// the dialogue, the command line and the in-memory runs: the screen and the
// drawing state set up anew, the scan into the screen, the line report,
// the column count, then the PCB rows with their preview, on `console` as
// `choices` say. What is not shown is not built. The files stay open for
// the caller.
ConversionResult ConvertArt(TextFile& ansiFile, TextFile& pcbFile, const ConversionChoices& choices,
                            TextConsole& console);

// The command line's warnings about what a conversion could not keep:
// art drawn wider than the screen, a column 80 left out, and art cut at
// the last row.
void ShowArtWarnings(LineView name, const ConversionResult& result, TextConsole& console);

// Returns the number of rows to convert, 0 to 350; when `shown`, closes the
// line of scan dots on `console` and shows how many lines were found, or
// the row limit when the art went past it or was cut there.
int16_t ReportLineCount(bool artCut, TextConsole& console, bool shown);

}  // namespace kromatix
