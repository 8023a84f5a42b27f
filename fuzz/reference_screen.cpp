/*
 * Interprets ANSI text into a grid of cells, with the attribute in the high byte and the character
 * in the low one. The scan resets the whole state, cuts the input into lines and hands each to
 * DrawLine, which either stores a character and steps the cursor or passes a sequence's parameter
 * text to the command for its final character. The commands share one ReferenceScreen, so colours
 * and the saved cursor last from line to line. The cursor may leave the grid; it is the cell
 * stores that are checked against the bounds.
 */
#include "reference_screen.h"

#include <vector>

#include "reference_number.h"

namespace kromatix_fuzz {

namespace {

constexpr uint16_t kBlank = 0x0720;
constexpr char kEscape = 0x1B;
constexpr char kCtrlZ = 0x1A;
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Column 0 and row 0 count as inside, since the cursor can be sent there and the array has room
// for them. Erase keeps narrower bounds, from 1.
bool InGrid(int column, int row) { return column >= 0 && column <= 80 && row >= 0 && row <= 350; }

// Keeps the low 16 bits as a signed value, so 32769 becomes -32767. Clamps are applied to the
// wrapped result: column 2 moved forward by 32767 ends at -32767, not at 80.
int16_t Wrap(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// A negative count moves down, where this command has no clamp: row 350 with n = -1 ends at 351.
void Up(ReferenceScreen& s, std::string_view p) {
  int n = ReferenceNumber(p);
  if (n == 0) n = 1;
  s.row = Wrap(s.row - n);
  if (s.row < 1) s.row = 1;
}

void Down(ReferenceScreen& s, std::string_view p) {
  int n = ReferenceNumber(p);
  if (n == 0) n = 1;
  s.row = Wrap(s.row + n);
  if (s.row > 350) s.row = 350;
}

void Forward(ReferenceScreen& s, std::string_view p) {
  int n = ReferenceNumber(p);
  if (n == 0) n = 1;
  // Leaves before the clamp as well, so a column of 90 stays at 90.
  if (n < 0) return;
  s.column = Wrap(s.column + n);
  if (s.column > 80) s.column = 80;
}

void Back(ReferenceScreen& s, std::string_view p) {
  int n = ReferenceNumber(p);
  if (n == 0) n = 1;
  if (n < 0) return;
  s.column = Wrap(s.column - n);
  if (s.column < 1) s.column = 1;
}

void Position(ReferenceScreen& s, std::string_view p) {
  const size_t semicolon = p.find(';');
  // Tested first, as empty text has no semicolon either and would be read as a row number below.
  if (p.empty()) {
    s.row = 1;
    s.column = 1;
  } else if (semicolon == std::string_view::npos) {
    s.row = ReferenceNumber(p);
    s.column = 1;
  } else {
    s.row = ReferenceNumber(p.substr(0, semicolon));
    s.column = ReferenceNumber(p.substr(semicolon + 1));
  }
}

void Erase(ReferenceScreen& s, int column, int row) {
  if (column >= 1 && column <= 80 && row >= 1 && row <= 350) {
    s.cells[row][column] = static_cast<uint16_t>(s.attribute * 256 + ' ');
  }
}

// Line erasures: every column of the row that the form names.
void EraseLine(ReferenceScreen& s, std::string_view p) {
  const int form = ReferenceNumber(p);
  for (int column = 1; column <= 80; ++column) {
    // The cursor may stand off the grid: at column 0 form 0 takes the whole row, at column 81 none
    // of it.
    if ((form == 0 && column >= s.column) || (form == 1 && column <= s.column) || form == 2) {
      Erase(s, column, s.row);
    }
  }
}

// Display erasures: every cell the form names, by its place against the
// cursor in reading order.
void EraseDisplay(ReferenceScreen& s, std::string_view p) {
  const int form = ReferenceNumber(p);
  if (form != 0 && form != 1 && form != 2) return;
  for (int row = 1; row <= 350; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool after = row > s.row || (row == s.row && column >= s.column);
      const bool before = row < s.row || (row == s.row && column <= s.column);
      if (form == 2 || (form == 0 && after) || (form == 1 && before)) Erase(s, column, row);
    }
  }
  if (form == 2) {
    s.column = 1;
    s.row = 1;
  }
}

// Colours from 8 up are bright already and stay as they are, so the result never passes 15 and the
// attribute fits a byte.
int Brightened(int colour, bool on) { return on && colour < 8 ? colour + 8 : colour; }

// As the rule reads: a ";" is added, then the piece before the first ";"
// is taken off the front, again and again. The pieces are first cut into
// a list, then walked with an index, so that 38 and 48 can step over
// their arguments.
void Colours(ReferenceScreen& s, std::string_view p) {
  std::vector<int> codes;
  std::string_view rest = p;
  bool lastPiece = false;
  while (!lastPiece) {
    const size_t semicolon = rest.find(';');
    lastPiece = semicolon == std::string_view::npos;
    const std::string_view piece = lastPiece ? rest : rest.substr(0, semicolon);
    if (!lastPiece) rest.remove_prefix(semicolon + 1);
    codes.push_back(ReferenceNumber(piece));
  }
  const int count = static_cast<int>(codes.size());
  for (int i = 0; i < count; ++i) {
    const int code = codes[static_cast<size_t>(i)];
    if (code == 0) {
      s.foreground = 7;
      s.background = 0;
      s.bold = false;
      s.blink = false;
      s.reverse = false;
    } else if (code == 1) {
      s.bold = true;
    } else if (code == 5 || code == 6) {
      s.blink = true;
    } else if (code == 7) {
      s.reverse = true;
    } else if (code == 22) {
      s.bold = false;
    } else if (code == 25) {
      s.blink = false;
    } else if (code == 27) {
      s.reverse = false;
    } else if (code >= 30 && code <= 37) {
      s.foreground = kPcColour[code - 30];
    } else if (code == 39) {
      s.foreground = 7;
    } else if (code >= 40 && code <= 47) {
      s.background = kPcColour[code - 40];
    } else if (code == 49) {
      s.background = 0;
    } else if (code >= 90 && code <= 97) {
      s.foreground = static_cast<uint8_t>(8 + kPcColour[code - 90]);
    } else if (code >= 100 && code <= 107) {
      s.background = static_cast<uint8_t>(8 + kPcColour[code - 100]);
    } else if (code == 38 || code == 48) {
      if (i + 1 < count && codes[static_cast<size_t>(i) + 1] == 5) {
        // The loop's own ++i takes the last step: in "38;5;208;1" i goes from 0 to 2, then to 3,
        // where the 1 is read. An index past the end just ends the loop.
        i += 2;
      } else if (i + 1 < count && codes[static_cast<size_t>(i) + 1] == 2) {
        i += 4;
      }
    }
  }
  // The flags brighten copies, not the stored colours, so a later 22 or 25 can undo them. For
  // "1;31;44;7" f is 12 and b is 1, and the swap makes 0xC1.
  int f = Brightened(s.foreground, s.bold);
  int b = Brightened(s.background, s.blink);
  if (s.reverse) {
    const int t = f;
    f = b;
    b = t;
  }
  s.attribute = static_cast<uint8_t>(b * 16 + f);
  if (InGrid(s.column, s.row)) {
    uint16_t& cell = s.cells[s.row][s.column];
    cell = static_cast<uint16_t>(s.attribute * 256 + cell % 256);
  }
}

void Dispatch(ReferenceScreen& s, char final, std::string_view p) {
  switch (final) {
    case 'A': Up(s, p); break;
    case 'B': Down(s, p); break;
    case 'C': Forward(s, p); break;
    case 'D': Back(s, p); break;
    case 'H':
    case 'f': Position(s, p); break;
    case 'm': Colours(s, p); break;
    case 's':
      s.savedColumn = s.column;
      s.savedRow = s.row;
      break;
    case 'u':
      s.column = s.savedColumn;
      s.row = s.savedRow;
      break;
    case 'K': EraseLine(s, p); break;
    case 'J': EraseDisplay(s, p); break;
    default: break;
  }
}

bool IsParameter(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }

void NoteRow(ReferenceScreen& s) {
  if (s.row > s.highestRow) s.highestRow = s.row;
}

void DrawLine(ReferenceScreen& s, std::string_view line) {
  size_t at = 0;
  while (at < line.size()) {
    s.lineOpen = true;
    if (line[at] == kEscape) {
      // Steps over ESC and the character after it. With ESC[1;31m at 0, parameters is 2, final
      // stops at 6 and drawing resumes at 7. A sequence cut off by the line's end is dropped.
      const size_t parameters = at + 2;
      size_t final = parameters;
      while (final < line.size() && IsParameter(line[final])) ++final;
      if (final < line.size()) Dispatch(s, line[final], line.substr(parameters, final - parameters));
      at = final + 1;
    } else {
      if (InGrid(s.column, s.row)) {
        // Without the cast a signed char of 0xDB would count as -37 and borrow from the attribute
        // byte.
        s.cells[s.row][s.column] = static_cast<uint16_t>(s.attribute * 256 + static_cast<uint8_t>(line[at]));
      }
      s.column = Wrap(s.column + 1);
      if (s.column > 80) {
        // The wrap has already moved down a row, so a line of exactly 80 characters must not move
        // down again when it ends.
        s.lineOpen = false;
        s.column = 1;
        s.row = Wrap(s.row + 1);
      }
      ++at;
    }
    NoteRow(s);
  }
}

}  // namespace

void ReferenceScan(std::string_view ansi, ReferenceScreen& s) {
  for (auto& row : s.cells) {
    for (uint16_t& cell : row) cell = kBlank;
  }
  s.column = 1;
  s.row = 1;
  s.foreground = 7;
  s.background = 0;
  s.bold = false;
  s.blink = false;
  s.reverse = false;
  s.savedColumn = 1;
  s.savedRow = 1;
  s.attribute = 7;
  s.highestRow = 0;
  s.lineOpen = false;
  s.linesRead = 0;
  s.cut = false;

  size_t at = 0;
  while (at < ansi.size() && ansi[at] != kCtrlZ) {
    // Tested between lines only: within a line the cursor may pass row 350 and come back.
    if (s.row > 350) {
      s.cut = true;
      break;
    }
    size_t end = at;
    while (end < ansi.size() && ansi[end] != '\r' && ansi[end] != '\n' && ansi[end] != kCtrlZ) ++end;
    const std::string_view line = ansi.substr(at, end - at);
    at = end;
    if (at < ansi.size() && ansi[at] == '\r') {
      ++at;
      if (at < ansi.size() && ansi[at] == '\n') ++at;
    } else if (at < ansi.size() && ansi[at] == '\n') {
      ++at;
    }
    ++s.linesRead;
    DrawLine(s, line);
    if (s.lineOpen || line.empty()) s.row = Wrap(s.row + 1);
    NoteRow(s);
    s.column = 1;
  }
}

}  // namespace kromatix_fuzz
