#include "reference_screen.h"

#include "reference_number.h"

namespace kromatix_fuzz {

namespace {

constexpr uint16_t kBlank = 0x0720;
constexpr char kEscape = 0x1B;
constexpr char kCtrlZ = 0x1A;
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool InGrid(int column, int row) { return column >= 0 && column <= 80 && row >= 0 && row <= 350; }

int16_t Wrap(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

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
  if (semicolon == std::string_view::npos) {
    s.row = 1;
    s.column = 1;
  } else {
    s.row = ReferenceNumber(p.substr(0, semicolon));
    s.column = ReferenceNumber(p.substr(semicolon + 1));
  }
}

// As the rule reads: a ";" is added, then the piece before the first ";"
// is taken off the front, again and again.
void Colours(ReferenceScreen& s, std::string_view p) {
  std::string_view rest = p;
  bool lastPiece = false;
  while (!lastPiece) {
    const size_t semicolon = rest.find(';');
    lastPiece = semicolon == std::string_view::npos;
    const std::string_view piece = lastPiece ? rest : rest.substr(0, semicolon);
    if (!lastPiece) rest.remove_prefix(semicolon + 1);
    const int code = ReferenceNumber(piece);
    if (code == 0) {
      s.intensity = 1;
      s.background = 0;
      s.foreground = 7;
    } else if (code == 1) {
      s.intensity = 2;
    } else if (code == 5) {
      s.intensity = 3;
      s.background = 0;
    } else if (code >= 30 && code <= 37) {
      s.foreground = kPcColour[code - 30];
    } else if (code >= 40 && code <= 47) {
      s.background = kPcColour[code - 40];
    }
  }
  s.attribute = static_cast<uint8_t>(s.background * 16 + s.foreground + (s.intensity == 2 ? 8 : 0));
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
      const size_t parameters = at + 2;
      size_t final = parameters;
      while (final < line.size() && IsParameter(line[final])) ++final;
      if (final < line.size()) Dispatch(s, line[final], line.substr(parameters, final - parameters));
      at = final + 1;
    } else {
      if (InGrid(s.column, s.row)) {
        s.cells[s.row][s.column] = static_cast<uint16_t>(s.attribute * 256 + static_cast<uint8_t>(line[at]));
      }
      s.column = Wrap(s.column + 1);
      if (s.column > 80) {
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
  s.intensity = 1;
  s.attribute = 7;
  s.highestRow = 0;
  s.lineOpen = false;
  s.linesRead = 0;
  s.cut = false;

  size_t at = 0;
  while (at < ansi.size() && ansi[at] != kCtrlZ) {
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
    if (s.lineOpen) s.row = Wrap(s.row + 1);
    NoteRow(s);
    s.column = 1;
  }
}

}  // namespace kromatix_fuzz
