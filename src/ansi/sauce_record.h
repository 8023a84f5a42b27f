#pragma once

#include <cstddef>
#include <cstdint>

#include "common/line_text.h"

namespace kromatix {

// What kromatix reads from the SAUCE record that art tools append to a
// file after the Ctrl-Z that ends the art: its last 128 bytes, beginning
// with "SAUCE00".
struct SauceRecord {
  bool present = false;
  uint8_t dataType = 0;     // 1: character art
  uint8_t fileType = 0;     // for character art: 0 ASCII, 1 ANSi, 2 ANSiMation, ...
  uint16_t width = 0;       // columns drawn for, where the file type says so; 0 unknown
  bool iceColours = false;  // the blink bit stands for bright backgrounds
};

inline constexpr size_t kSauceRecordSize = 128;

// Reads the record from the bytes that follow the art's Ctrl-Z (of which
// only the last 128 matter); none when they do not end in a record.
SauceRecord ReadSauceRecord(LineView trailer);

// The width character art says it was drawn for: 0 when the record gives
// none (no record, other data, or a file type whose width is in pixels).
int DrawnWidth(const SauceRecord& record);

}  // namespace kromatix
