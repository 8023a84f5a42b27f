/*
 * Builds 128-byte records in memory and checks what ReadSauceRecord and DrawnWidth make of them,
 * whether whole, behind other bytes, altered or cut short.
 */
#include "ansi/sauce_record.h"

#include <gtest/gtest.h>

#include <string>

namespace kromatix {
namespace {

// A record as art tools write it: "SAUCE00", the texts, then the data
// type, the file type, the width (little-endian) and the flags.
std::string Record(uint8_t dataType, uint8_t fileType, uint16_t width, uint8_t flags = 0) {
  // The lengths must add up to the reader's offsets: 7 + 75 + 8 + 4 puts the data type at 94, the
  // width follows at 96 and 97, seven zero bytes bring the flags to 105, and 22 more fill the 128.
  std::string record = "SAUCE00";
  record += std::string(35 + 20 + 20, ' ') + "20261225";
  record += std::string(4, '\0');  // file size
  record += static_cast<char>(dataType);
  record += static_cast<char>(fileType);
  // Low byte first: 300 is 0x012C and is stored as 0x2C, 0x01.
  record += static_cast<char>(width & 0xFF);
  record += static_cast<char>(width >> 8);
  record += std::string(2 + 2 + 2 + 1, '\0');  // lines, two more numbers, comments
  record += static_cast<char>(flags);
  record += std::string(22, '\0');
  return record;
}

// Only the last 128 bytes count: an "x" behind the record shifts that window by one, so it begins
// with "AUCE00", and a record without its first byte has 127, too few.
TEST(SauceRecord, WidthOfCharacterArt) {
  const struct {
    const char* name;
    std::string trailer;
    bool present;
    int width;
    bool ice;
  } cases[] = {
      {"no trailer", "", false, 0, false},
      {"ANSi, 160 columns, iCE colours", Record(1, 1, 160, 1), true, 160, true},
      {"ANSi, 80 columns", Record(1, 1, 80), true, 80, false},
      {"a width above 255", Record(1, 1, 300), true, 300, false},
      {"ASCII", Record(1, 0, 132), true, 132, false},
      {"ANSiMation", Record(1, 2, 100), true, 100, false},
      {"RIP script gives pixels", Record(1, 3, 640), true, 0, false},
      {"a bitmap is no character art", Record(2, 0, 640, 1), true, 0, false},
      {"comments and a blank before the record", "\r\nCOMNT" + std::string(64, 'c') + Record(1, 1, 90), true, 90,
       false},
      {"too short", Record(1, 1, 160).substr(1), false, 0, false},
      {"bytes after the record", Record(1, 1, 160) + "x", false, 0, false},
      {"another version", "SAUCE01" + Record(1, 1, 160).substr(7), false, 0, false},
      {"text that only mentions it", "SAUCE00 a trailer with no line end", false, 0, false},
  };
  for (const auto& c : cases) {
    const SauceRecord record = ReadSauceRecord(c.trailer);
    EXPECT_EQ(record.present, c.present) << c.name;
    EXPECT_EQ(DrawnWidth(record), c.width) << c.name;
    EXPECT_EQ(record.iceColours, c.ice) << c.name;
  }
}

}  // namespace
}  // namespace kromatix
