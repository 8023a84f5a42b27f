#pragma once

#include <cstdint>

namespace kromatix {

// The virtual text screen the art is drawn into: columns 0..80, rows 0..350.
// Text lands in columns 1..80 and rows 1..350; column 0 and row 0 are only
// reached through cursor commands and are never converted.
inline constexpr int kGridColumns = 80;
inline constexpr int kGridRows = 350;

// A cell is attribute * 256 + character. The attribute is a PC text-mode
// byte, background * 16 + foreground; the character is the input byte.
using Cell = uint16_t;
inline constexpr Cell kBlankCell = 0x0720;  // a space, light grey on black

struct ScreenGrid {
  Cell cells[kGridRows + 1][kGridColumns + 1];
};

extern ScreenGrid screenGrid;

// Upper-case hexadecimal digits, entry k for the value k.
extern char HexDigits[16];

// Blanks every cell, puts the drawing state in its starting values and
// fills the digit table. Called once before anything is shown.
void InitScreen();

bool IsInGrid(int column, int row);

// Stores outside the grid are dropped; reads outside it give a blank cell.
void SetCell(int column, int row, Cell cell);
void SetCellAttribute(int column, int row, uint8_t attribute);
uint8_t CellAttribute(int column, int row);
uint8_t CellCharacter(int column, int row);

}  // namespace kromatix
