/*
 * Draws an ANSI file into a grid of attribute-and-character cells by direct, unoptimised steps.
 * ReferenceScan resets the screen, cuts off what follows the art and hands DrawLine one line at a
 * time; DrawLine walks the bytes through a small state machine, sending text to Draw and finished
 * sequences to Dispatch. The handlers share one ReferenceScreen. The cursor in it may stand
 * outside the grid, so bounds are tested at the store and not when it moves. Draw and Erase read
 * only the finished attribute, so a change of colour has no effect until Recompute has run.
 */
#include "reference_screen.h"

#include "reference_number.h"

namespace kromatix_fuzz {

namespace {

// A cell holds the attribute in its high byte and the character in its low byte: this is a space
// in light grey on black.
constexpr uint16_t kBlank = 0x0720;
constexpr char kEscape = 0x1B;
constexpr char kCtrlZ = 0x1A;
// ANSI numbers have red as bit 0 and blue as bit 2, PC numbers the reverse: ANSI 1 (red) becomes
// 4, and 3 becomes 6.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The PC colours as 0xRRGGBB, in PC order.
constexpr int kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Column 0 and row 0 count as inside: they have cells, though Erase and lastShown leave them out.
// The cursor gets there from below, as when a character drawn at column -1 moves it to 0.
bool InGrid(const ReferenceScreen& s, int column, int row) {
  return column >= 0 && column <= 80 && row >= 0 && row <= s.rows;
}

// Does no bounds check, so callers must test the place first. The stride is 81 because column 0
// has a cell too.
uint16_t& CellAt(ReferenceScreen& s, int column, int row) {
  return s.cells[static_cast<size_t>(row) * 81 + static_cast<size_t>(column)];
}

// Keeps the low 16 bits as a signed number, so 32767 + 1 becomes -32768. The sums are made in int
// and do not overflow before they get here.
int16_t Wrap(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// One row down, but never past 32767: no line end brings the cursor round
// to the top again.
int16_t Down1(int16_t row) { return row == 32767 ? row : static_cast<int16_t>(row + 1); }

// A count can be negative even when written in digits alone, as 65535 reads as -1. 65536 reads as
// 0 and so counts as 1.
int CountOf(std::string_view p) {
  int n = ReferenceNumber(p);
  return n == 0 ? 1 : n;
}

void Up(ReferenceScreen& s, std::string_view p) {
  // A negative count moves down, and only the top is clamped: from row 350, ESC[65535A goes to row
  // 351, below a screen of 350 rows.
  s.row = Wrap(s.row - CountOf(p));
  if (s.row < 1) s.row = 1;
}

void Down(ReferenceScreen& s, std::string_view p) {
  // A negative count moves up with no clamp at the top: from row 1, a count of -1 gives row 0. A
  // cursor already below the screen is pulled back to the last row.
  s.row = Wrap(s.row + CountOf(p));
  if (s.row > s.rows) s.row = static_cast<int16_t>(s.rows);
}

void Forward(ReferenceScreen& s, std::string_view p) {
  const int n = CountOf(p);
  // Unlike Up and Down, a negative count does nothing here or in Back.
  if (n < 0) return;
  s.column = Wrap(s.column + n);
  // The clamp sees the wrapped sum: column 10 plus 32767 becomes -32759, which is not above 80 and
  // stays.
  if (s.column > 80) s.column = 80;
}

void Back(ReferenceScreen& s, std::string_view p) {
  const int n = CountOf(p);
  if (n < 0) return;
  s.column = Wrap(s.column - n);
  if (s.column < 1) s.column = 1;
}

// 0 and an empty number are 1; nothing else is changed.
int16_t Place(std::string_view p) {
  const int16_t n = ReferenceNumber(p);
  return n == 0 ? int16_t{1} : n;
}

void Position(ReferenceScreen& s, std::string_view p) {
  // Only the first ";" divides, so "5;10;3" gives "10;3" as the text of the column. Neither number
  // is clamped: after ESC[5;200H the cursor stands at column 200.
  const size_t semicolon = p.find(';');
  if (semicolon == std::string_view::npos) {
    s.row = Place(p);
    s.column = 1;
  } else {
    s.row = Place(p.substr(0, semicolon));
    s.column = Place(p.substr(semicolon + 1));
  }
}

void Erase(ReferenceScreen& s, int column, int row) {
  // An erased cell takes the current attribute, not the blank one: with 0x17 it becomes 0x1720.
  // The cursor's row may be off the screen, so the test here is what keeps the store inside the
  // cells.
  if (column >= 1 && column <= 80 && row >= 1 && row <= s.rows) CellAt(s, column, row) = s.attribute * 256 + ' ';
}

// Line erasures: every column of the row that the form names.
void EraseLine(ReferenceScreen& s, std::string_view p) {
  const int form = ReferenceNumber(p);
  for (int column = 1; column <= 80; ++column) {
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
  for (int row = 1; row <= s.rows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The cursor's own cell is in both halves. A cursor off the screen needs no special case:
      // from row 0, form 0 clears all rows and form 1 none.
      const bool after = row > s.row || (row == s.row && column >= s.column);
      const bool before = row < s.row || (row == s.row && column <= s.column);
      if (form == 2 || (form == 0 && after) || (form == 1 && before)) Erase(s, column, row);
    }
  }
  // Only form 2 moves the cursor, and it does so after the loop, which compares against the old
  // place.
  if (form == 2) {
    s.column = 1;
    s.row = 1;
  }
}

// The PC colour nearest to 0xRRGGBB (the first of those equally near) and
// whether it is that colour.
int Nearest(int rgb, bool& exact) {
  int best = 0;
  long bestDistance = 0;
  for (int c = 0; c < 16; ++c) {
    long distance = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const long d = ((rgb >> shift) & 0xFF) - ((kRgb[c] >> shift) & 0xFF);
      distance += d * d;
    }
    // The strict comparison lets the lowest colour win a tie: 0x000055 is 85 * 85 = 7225 from both
    // black and blue, so black is chosen, and not as exact.
    if (c == 0 || distance < bestDistance) {
      best = c;
      bestDistance = distance;
    }
  }
  exact = bestDistance == 0;
  return best;
}

// A colour of the 256 as 0xRRGGBB; the first 16 are given as PC colours.
int Indexed(int index, bool& exact) {
  // Expects 0..255, which Colours checks with Level before calling.
  if (index < 8) {
    exact = true;
    return kPcColour[index];
  }
  if (index < 16) {
    exact = true;
    return 8 + kPcColour[index - 8];
  }
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return Nearest(grey << 16 | grey << 8 | grey, exact);
  }
  // The index is read as three base-6 digits: 208 - 16 = 192 gives 5, 2 and 0, so 255, 135, 0.
  // That is 9725 from both PC colours 6 and 12, and 6 is taken.
  const int levels[6] = {0, 95, 135, 175, 215, 255};
  const int i = (index - 16) / 36;
  const int j = (index - 16) % 36 / 6;
  const int k = (index - 16) % 6;
  return Nearest(levels[i] << 16 | levels[j] << 8 | levels[k], exact);
}

void Choose(ReferenceScreen& s, bool foreground, int colour, bool exact) {
  if (foreground) {
    s.foreground = static_cast<uint8_t>(colour);
  } else {
    s.background = static_cast<uint8_t>(colour);
  }
  // Only ever set here, so one inexact choice is remembered for the rest of the scan, even after a
  // reset of the colours. The caller must still call Recompute.
  if (!exact) s.nearest = true;
}

// A colour of 8 or more is left alone, as adding 8 again would no longer fit the attribute's four
// bits.
int Brightened(int colour, bool on) { return on && colour < 8 ? colour + 8 : colour; }

void Recompute(ReferenceScreen& s) {
  int f = Brightened(s.foreground, s.bold);
  int b = Brightened(s.background, s.blink);
  // The swap comes after the brightening, so bold stays with the foreground it brightened:
  // "1;31;44;7" makes 12 on 1, then 1 on 12, which is 0xC1.
  if (s.reverse) {
    const int t = f;
    f = b;
    b = t;
  }
  s.attribute = static_cast<uint8_t>(b * 16 + f);
}

// Always gives at least one piece, so ESC[m has a single empty code and resets, and "1;" is bold
// followed by a reset. The pieces are views into the caller's text.
std::vector<std::string_view> Pieces(std::string_view p) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t semicolon = p.find(';');
    pieces.push_back(p.substr(0, semicolon));
    if (semicolon == std::string_view::npos) return pieces;
    p.remove_prefix(semicolon + 1);
  }
}

bool Level(int value) { return value >= 0 && value < 256; }

// As the rule reads: the pieces between the ";", each read as a number, in
// order. 38 and 48 step over their selector and numbers, and select a
// colour when all are there and read 0..255.
void Colours(ReferenceScreen& s, std::string_view p) {
  std::vector<int> codes;
  for (const std::string_view piece : Pieces(p)) codes.push_back(ReferenceNumber(piece));
  const size_t count = codes.size();
  for (size_t i = 0; i < count; ++i) {
    const int code = codes[i];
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
    } else if ((code == 38 || code == 48) && i + 1 < count && (codes[i + 1] == 5 || codes[i + 1] == 2)) {
      // Without a 5 or 2 after it, a 38 or 48 matches no branch and only that code is passed over:
      // in "38;1" the 1 is still read as bold.
      const size_t numbers = codes[i + 1] == 5 ? 1 : 3;
      if (i + 1 + numbers < count) {
        bool inRange = true;
        for (size_t n = 1; n <= numbers; ++n) inRange = inRange && Level(codes[i + 1 + n]);
        if (inRange) {
          bool exact = false;
          const int colour = numbers == 1 ? Indexed(codes[i + 2], exact)
                                          : Nearest(codes[i + 2] << 16 | codes[i + 3] << 8 | codes[i + 4], exact);
          Choose(s, code == 38, colour, exact);
        }
      }
      // Steps over the selector and numbers even if they were missing or out of range, so
      // "38;5;256;1" only sets bold. With "38;2;255;0" this runs past the end and stops the loop,
      // so the 255 and 0 are not read as codes.
      i += 1 + numbers;
    }
  }
  Recompute(s);
}

// PabloDraw's ESC[0;r;g;bt (background) and ESC[1;r;g;bt (foreground).
void TrueColour(ReferenceScreen& s, std::string_view p) {
  const std::vector<std::string_view> pieces = Pieces(p);
  if (pieces.size() != 4) return;
  const int which = ReferenceNumber(pieces[0]);
  const int r = ReferenceNumber(pieces[1]);
  const int g = ReferenceNumber(pieces[2]);
  const int b = ReferenceNumber(pieces[3]);
  if ((which != 0 && which != 1) || !Level(r) || !Level(g) || !Level(b)) return;
  bool exact = false;
  const int colour = Nearest(r << 16 | g << 8 | b, exact);
  Choose(s, which == 1, colour, exact);
  Recompute(s);
}

// One slot, shared by ESC 7 and ESC[s, holding the place but no colours. It starts as 1, 1, so a
// restore with nothing saved goes to the top left.
void Save(ReferenceScreen& s) {
  s.savedColumn = s.column;
  s.savedRow = s.row;
}

void Restore(ReferenceScreen& s) {
  s.column = s.savedColumn;
  s.row = s.savedRow;
}

// DrawLine passes only digits and ";" in p, or nothing. Finals with no case here are ignored.
void Dispatch(ReferenceScreen& s, char final, std::string_view p) {
  switch (final) {
    case 'A': Up(s, p); break;
    case 'B': Down(s, p); break;
    case 'C': Forward(s, p); break;
    case 'D': Back(s, p); break;
    case 'H':
    case 'f': Position(s, p); break;
    case 'G': s.column = Place(p); break;
    case 'd': s.row = Place(p); break;
    case 'm': Colours(s, p); break;
    case 't': TrueColour(s, p); break;
    case 's': Save(s); break;
    case 'u': Restore(s); break;
    case 'K': EraseLine(s, p); break;
    case 'J': EraseDisplay(s, p); break;
    default: break;
  }
}

void NoteRow(ReferenceScreen& s) {
  if (s.row > s.highestRow) s.highestRow = s.row;
}

void Draw(ReferenceScreen& s, uint8_t byte) {
  if (InGrid(s, s.column, s.row)) CellAt(s, s.column, s.row) = static_cast<uint16_t>(s.attribute * 256 + byte);
  // A space, 0 or 0xFF on a black background is still stored but does not count as shown; on
  // another background it does.
  const bool blank = byte == ' ' || byte == 0 || byte == 0xFF;
  const bool onBlack = s.attribute / 16 == 0;
  if (s.column >= 1 && s.column <= 80 && s.row >= 1 && s.row <= s.rows && !(blank && onBlack)) {
    if (s.row > s.lastShown) s.lastShown = s.row;
  }
  s.column = Wrap(s.column + 1);
  // Set anew by each character, so it tells only of the last one. From column 80 the cursor goes
  // to column 1 of the next row at once, not when the next character comes.
  s.wrapped = s.column > 80;
  if (s.wrapped) {
    s.column = 1;
    s.row = Down1(s.row);
  }
}

// Where a line's reading stands, byte by byte, as a terminal's parser
// keeps it.
enum class State { Text, Escape, Intermediate, Sequence, String };

bool Parameter(uint8_t c) { return c >= 0x20 && c <= 0x3F; }

void DrawLine(ReferenceScreen& s, std::string_view line) {
  // The state is local to the line, so a sequence or string cut off by a line end is dropped and
  // the next line starts as text.
  State state = State::Text;
  std::string_view parameters;
  size_t parametersStart = 0;
  bool numbersOnly = true;
  for (size_t at = 0; at < line.size(); ++at) {
    const auto c = static_cast<uint8_t>(line[at]);
    // The place before this byte, to tell below whether a command really moved the cursor.
    const int16_t column = s.column;
    const int16_t row = s.row;
    bool command = false;
    if (state == State::Text) {
      if (c == kEscape) {
        state = State::Escape;
      } else {
        Draw(s, c);
      }
    } else if (state == State::Escape) {
      if (c == '[') {
        state = State::Sequence;
        parametersStart = at + 1;
        numbersOnly = true;
      } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        state = State::String;
      } else if (c == '7' || c == '8') {
        command = true;
        if (c == '7') {
          Save(s);
        } else {
          Restore(s);
        }
        state = State::Text;
      } else if (c >= 0x20 && c <= 0x2F) {
        state = State::Intermediate;
      } else if (c >= 0x30 && c <= 0x7E) {
        state = State::Text;
      } else {
        // The ESC alone is dropped; this byte is read again as text.
        state = State::Text;
        --at;
      }
    } else if (state == State::Intermediate) {
      // The byte that ends the escape is dropped with it: in ESC ( B neither the "(" nor the "B"
      // is drawn.
      if (c < 0x20 || c > 0x2F) state = State::Text;
    } else if (state == State::Sequence) {
      if (Parameter(c)) {
        // Any other parameter byte, such as the "?" in ESC[?7h, makes the sequence do nothing, but
        // it is still read to its final byte so that none of it is drawn.
        if (!((c >= '0' && c <= '9') || c == ';')) numbersOnly = false;
      } else if (c < 0x20) {
        // Abandoned; the control byte is read again as text.
        state = State::Text;
        --at;
      } else {
        if (numbersOnly) {
          parameters = line.substr(parametersStart, at - parametersStart);
          command = true;
          Dispatch(s, static_cast<char>(c), parameters);
        }
        state = State::Text;
      }
    } else if (state == State::String) {
      if (c == 0x07) {
        state = State::Text;
      } else if (c == kEscape) {
        // The string ends here, and this ESC begins the next escape.
        NoteRow(s);
        state = State::Escape;
      }
    }
    // A command that leaves the cursor in place, such as a colour change after the 80th character,
    // keeps the flag, so the line end still adds no second row.
    if (command && (s.column != column || s.row != row)) s.wrapped = false;
    // After each character and each escape, as the rows are reached.
    if (state == State::Text) NoteRow(s);
  }
}

// Where the art of a file ends, before its Ctrl-Z: its length, less the
// SAUCE record at its end and the comments before the record.
size_t ArtLength(std::string_view file) {
  size_t length = file.size();
  if (length >= 128 && file.substr(length - 128, 7) == "SAUCE00") {
    // Byte 104 of the record is the number of comment lines, 64 bytes each after the 5 of "COMNT":
    // two lines take 133 bytes. If that mark is not found there, only the record is cut off.
    const size_t lines = static_cast<uint8_t>(file[length - 128 + 104]);
    const size_t comment = 5 + 64 * lines;
    length -= 128;
    if (lines > 0 && length >= comment && file.substr(length - comment, 5) == "COMNT") length -= comment;
  }
  const size_t ctrlZ = file.substr(0, length).find(kCtrlZ);
  return ctrlZ == std::string_view::npos ? length : ctrlZ;
}

}  // namespace

void ReferenceScan(std::string_view ansi, int rows, ReferenceScreen& s) {
  s.rows = rows;
  // One row more than asked for, as row 0 has cells too.
  s.cells.assign(static_cast<size_t>(rows + 1) * 81, kBlank);
  s.column = 1;
  s.row = 1;
  s.foreground = 7;
  s.background = 0;
  s.bold = false;
  s.blink = false;
  s.reverse = false;
  s.savedColumn = 1;
  s.savedRow = 1;
  // Must match the colours set above, since Recompute does not run until the first colour
  // sequence.
  s.attribute = 7;
  s.highestRow = 0;
  s.wrapped = false;
  s.lastShown = 0;
  s.nearest = false;
  s.linesRead = 0;

  const std::string_view art = ansi.substr(0, ArtLength(ansi));
  size_t at = 0;
  while (at < art.size()) {
    size_t end = at;
    while (end < art.size() && art[end] != '\r' && art[end] != '\n') ++end;
    const std::string_view line = art.substr(at, end - at);
    at = end;
    // CR LF is one line end, but LF CR is two. A line end at the very end of the art starts no
    // further line.
    if (at < art.size() && art[at] == '\r') {
      ++at;
      if (at < art.size() && art[at] == '\n') ++at;
    } else if (at < art.size()) {
      ++at;
    }
    ++s.linesRead;
    DrawLine(s, line);
    // When the last character filled the row, Draw has already moved down, so 80 characters and a
    // line end take one row and not two.
    if (!s.wrapped) s.row = Down1(s.row);
    // Cleared for the next line, which may be empty and must then move down by itself. Colours and
    // the saved place carry over between lines.
    s.wrapped = false;
    NoteRow(s);
    s.column = 1;
  }
}

}  // namespace kromatix_fuzz
