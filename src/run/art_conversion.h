#pragma once

#include <cstdint>

#include "common/line_text.h"
#include "screen/screen_grid.h"

#include "textio/console/text_console.h"
#include "textio/files/text_file.h"

namespace kromatix {

// The column count to ask the user for, as the dialogue does.
inline constexpr int16_t kAskColumnCount = -1;

struct ConversionChoices {
  int16_t columnCount = kAskColumnCount;
  int16_t rows = kDialogueRows;  // the screen's height: the dialogue's 350, or --rows
  bool showScan = true;          // the dots of the scan and the line report
  bool showPreview = true;       // each converted row, in its colours
};

struct ConversionResult {
  int16_t rowCount = 0;
  int16_t rows = kDialogueRows;  // the screen's height it was drawn on
  bool artCut = false;           // the art went on past the last row
  int drawnWidth = 0;            // the columns its SAUCE record says it was drawn for; 0 unknown
  bool column80Lost = false;     // fewer than 80 columns converted, and column 80 held art
  bool nearestColours = false;   // colours beyond the 16 were drawn as their nearest PC colour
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
// art drawn wider than the screen, a column 80 left out, colours beyond
// the 16, and art cut at the last row.
void ShowArtWarnings(LineView name, const ConversionResult& result, TextConsole& console);

// The rows the art reaches: down to the row the scan ended below, or to
// the last row where a character that shows was drawn. More than the
// screen's rows when the art went on past them.
int RowsOfArt();

// Returns the number of rows to convert, 0 to `rows`; when `shown`, closes
// the line of scan dots on `console` and shows how many lines were found
// (`rowsOfArt`), or the screen's rows when the art went past them.
int16_t ReportLineCount(int rowsOfArt, int16_t rows, TextConsole& console, bool shown);

}  // namespace kromatix
