#include "conversion_check.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/parameter_value.h"
#include "reference_number.h"
#include "reference_screen.h"
#include "run/memory_conversion.h"
#include "screen/draw_state.h"
#include "screen/screen_grid.h"

namespace kromatix_fuzz {

namespace {

using kromatix::drawState;
using kromatix::screenGrid;

std::string At(const char* what, long row, long column) {
  return std::string(what) + " at row " + std::to_string(row) + ", column " + std::to_string(column);
}

int UpperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The screen's height: the high four bits of the first byte pick one, 0
// the dialogue's 350 rows. The command line's 10,000 rows are left to the
// unit tests: each run here checks every cell.
int RowsFor(uint8_t first) {
  constexpr int kRows[16] = {350, 1, 2, 3, 5, 24, 25, 50, 79, 100, 349, 351, 500, 1000, 2000, 350};
  return kRows[first >> 4];
}

// The column count the answer asks for, read as the console would: up to
// the line end, without a CR before it; empty means 79, more than 80 is 80.
int ColumnCountFor(std::string_view answer) {
  answer = answer.substr(0, answer.find('\n'));
  if (!answer.empty() && answer.back() == '\r') answer.remove_suffix(1);
  if (answer.empty()) return 79;
  const int columns = ReferenceNumber(answer);
  return columns > 80 ? 80 : columns;
}

std::string CheckGridAndState(const ReferenceScreen& model) {
  // Read through the cell operations: how the grid stores a cell is its own
  // business.
  for (int row = 0; row <= model.rows; ++row) {
    for (int column = 0; column <= 80; ++column) {
      const int cell = kromatix::CellAttribute(column, row) << 8 | kromatix::CellCharacter(column, row);
      if (model.Cell(column, row) != cell) return At("cell differs", row, column);
    }
  }
  if (drawState.cursorColumn != model.column || drawState.cursorRow != model.row) return "cursor differs";
  if (drawState.highestRow != model.highestRow) return "highest row differs";
  if (drawState.bold != model.bold || drawState.blink != model.blink || drawState.reverse != model.reverse) {
    return "bold, blink or reverse differs";
  }
  if (drawState.foreground != model.foreground || drawState.background != model.background) return "colours differ";
  if (drawState.savedColumn != model.savedColumn || drawState.savedRow != model.savedRow) return "saved cursor differs";
  if (drawState.cursorWrapped != model.wrapped) return "wrap flag differs";
  if (drawState.lastShownRow != model.lastShown) return "last row shown differs";
  if (drawState.nearestColours != model.nearest) return "nearest colour flag differs";
  const int outside[][2] = {{-1, 1}, {81, 1}, {1, -1}, {1, model.rows + 1}, {32767, 32767}, {-32768, -32768}};
  for (const auto& position : outside) {
    if (kromatix::CellAttribute(position[0], position[1]) != 7 ||
        kromatix::CellCharacter(position[0], position[1]) != ' ') {
      return At("read outside the grid is not blank", position[1], position[0]);
    }
  }
  return "";
}

// Line ends may fall among the dots where the console wraps them; the
// report starts on a line of its own.
std::string CheckConsole(const ReferenceScreen& model, int rowCount, bool cut, std::string_view shown) {
  const size_t reportStart = shown.find_first_not_of(".\n");
  const std::string_view dotLines = shown.substr(0, reportStart);
  if (std::count(dotLines.begin(), dotLines.end(), '.') != model.linesRead || !dotLines.ends_with('\n')) {
    return "console does not show one dot per line read";
  }
  const std::string report =
      cut ? "MAXiMUM " + std::to_string(model.rows) + " liNES !!!!\n" : std::to_string(rowCount) + " liNES !\n";
  if (shown.substr(dotLines.size(), report.size()) != report) return "wrong line report";
  return "";
}

// A reader of PCB files: a screen of 80 columns that either wraps as soon
// as column 80 is written or waits with the wrap until the next character
// comes (a line end instead cancels it).
struct Reader {
  bool wrapsAtOnce;
  int rows;                     // it shows rows 1..rows
  std::vector<uint16_t> cells;  // row * 81 + column
  int column = 1;
  int row = 1;
  bool wrapPending = false;
  uint16_t& Cell(int c, int r) { return cells[static_cast<size_t>(r) * 81 + static_cast<size_t>(c)]; }
};

void ReaderStart(Reader& reader, bool wrapsAtOnce, int rows) {
  reader.wrapsAtOnce = wrapsAtOnce;
  reader.rows = rows;
  reader.cells.assign(static_cast<size_t>(rows + 1) * 81, 0x0720);
  reader.column = 1;
  reader.row = 1;
  reader.wrapPending = false;
}

void ReaderPut(Reader& reader, uint8_t attribute, uint8_t character) {
  if (reader.wrapPending) {
    reader.wrapPending = false;
    reader.column = 1;
    ++reader.row;
  }
  if (reader.row <= reader.rows)
    reader.Cell(reader.column, reader.row) = static_cast<uint16_t>(attribute << 8 | character);
  if (reader.column < 80) {
    ++reader.column;
  } else if (reader.wrapsAtOnce) {
    reader.column = 1;
    ++reader.row;
  } else {
    reader.wrapPending = true;
  }
}

void ReaderLineEnd(Reader& reader) {
  reader.wrapPending = false;
  reader.column = 1;
  ++reader.row;
}

// Reads the PCB file back, guided by the model's cells so that art holding
// "@X" itself is told from a code: a code where the attribute changes (from
// the reader's light grey at the start) and nowhere else, then the cell's
// character. Below 80 columns every row is columnCount cells and CR LF. At
// 80 columns a row ends early only where every cell left out is a space in
// light grey, and never just after one (but the single space that stands
// for an empty row after a full one); a row that reaches column 80 has no
// CR LF. The characters and line ends go to both readers, whose screens
// must then show the model's rows.
std::string ReadBack(const ReferenceScreen& model, int rowCount, int columnCount, std::string_view pcb) {
  static Reader atOnce;
  static Reader waiting;
  ReaderStart(atOnce, true, rowCount + 1);
  ReaderStart(waiting, false, rowCount + 1);
  uint8_t attribute = 7;
  size_t at = 0;
  bool lastFull = false;
  for (int row = 1; row <= rowCount; ++row) {
    int column = 1;
    bool full = false;
    for (;;) {
      const bool lineEnd = pcb.substr(at, 2) == "\r\n";
      if (columnCount < 80 && column > columnCount) {
        if (!lineEnd) return At("no CR LF after the row", row, column);
        break;
      }
      if (column > 80) {
        if (lineEnd) return At("CR LF after a row that reaches column 80", row, 80);
        full = true;
        break;
      }
      if (lineEnd) {
        if (columnCount < 80) return At("line ends early", row, column);
        if (column == 1 && lastFull) return At("empty row right after a full one", row, 1);
        for (int left = column; left <= 80; ++left) {
          if (model.Cell(left, row) != 0x0720) return At("cell left out that is not blank", row, left);
        }
        const bool onlyTheSpace = column == 2 && lastFull;
        if (column > 1 && model.Cell(column - 1, row) == 0x0720 && !onlyTheSpace) {
          return At("trailing blank written", row, column - 1);
        }
        break;
      }
      const uint16_t cell = model.Cell(column, row);
      const auto cellAttribute = static_cast<uint8_t>(cell >> 8);
      if (cellAttribute != attribute) {
        if (pcb.size() - at < 4 || pcb[at] != '@' || pcb[at + 1] != 'X') return At("missing code", row, column);
        const int high = UpperHexValue(pcb[at + 2]);
        const int low = UpperHexValue(pcb[at + 3]);
        if (high < 0 || low < 0) return At("code without two upper-case hex digits", row, column);
        if (high * 16 + low != cellAttribute) return At("code names the wrong attribute", row, column);
        attribute = cellAttribute;
        at += 4;
      }
      if (at >= pcb.size()) return At("file ends early", row, column);
      const auto character = static_cast<uint8_t>(pcb[at]);
      if (character != (cell & 0xFF)) return At("wrong character", row, column);
      ReaderPut(atOnce, attribute, character);
      ReaderPut(waiting, attribute, character);
      ++at;
      ++column;
    }
    if (!full) {
      ReaderLineEnd(atOnce);
      ReaderLineEnd(waiting);
      at += 2;
    }
    lastFull = full;
  }
  if (at != pcb.size()) return "PCB file goes on after row " + std::to_string(rowCount);
  for (const Reader* reader : {&atOnce, &waiting}) {
    const char* way = reader->wrapsAtOnce ? " (read wrapping at once)" : " (read waiting to wrap)";
    for (int row = 1; row <= rowCount + 1; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const uint16_t expected = row <= rowCount && column <= columnCount ? model.Cell(column, row) : 0x0720;
        if (reader->cells[static_cast<size_t>(row) * 81 + static_cast<size_t>(column)] != expected)
          return At("cell read back differs", row, column) + way;
      }
    }
  }
  if (drawState.currentAttribute != attribute) return "final attribute differs from the last code";
  return "";
}

}  // namespace

std::string CheckConversion(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t answerLength = size == 0 ? 0 : std::min<size_t>(data[0] & 15, size - 1);
  const std::string_view answer = bytes.substr(size == 0 ? 0 : 1, answerLength);
  const std::string_view ansi = bytes.substr(size == 0 ? 0 : 1 + answerLength);

  const int rows = RowsFor(size == 0 ? 0 : data[0]);

  static kromatix::MemoryConversion result;
  kromatix::ConvertInMemory(ansi, answer, result, static_cast<int16_t>(rows));
  static ReferenceScreen model;
  ReferenceScan(ansi, rows, model);

  std::string failure = CheckGridAndState(model);
  if (!failure.empty()) return failure;
  // Down to the row the scan ended below, or to a lower row where a
  // character that shows was drawn; no further than the screen.
  int rowCount = model.highestRow - 1;
  if (model.lastShown > rowCount) rowCount = model.lastShown;
  const bool cut = rowCount > rows;
  if (cut) rowCount = rows;
  if (rowCount < 0) rowCount = 0;
  if (result.rowCount != rowCount) return "row count " + std::to_string(result.rowCount);
  failure = CheckConsole(model, rowCount, cut, result.console);
  if (!failure.empty()) return failure;
  const int columnCount = ColumnCountFor(answer);
  return ReadBack(model, rowCount, columnCount, result.pcb);
}

std::string CheckTwoConversions(const uint8_t* data, size_t size) {
  const std::string first = CheckConversion(data, size);
  if (!first.empty()) return first;
  const std::string second = CheckConversion(data + size / 2, size - size / 2);
  if (!second.empty()) return "after another conversion: " + second;
  return "";
}

std::string CheckParameterValue(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int16_t got = kromatix::ParameterValue(text);
  const int16_t expected = ReferenceNumber(text);
  if (got == expected) return "";
  return "ParameterValue gives " + std::to_string(got) + ", expected " + std::to_string(expected);
}

}  // namespace kromatix_fuzz
