#include "common/parameter_value.h"

#include <gtest/gtest.h>

#include <string>

namespace kromatix {
namespace {

struct Case {
  const char* text;
  int16_t expected;
};

TEST(ParameterValue, ReadsEveryFormAndRule) {
  const Case cases[] = {
      // plain decimal, signs and leading blanks
      {"0", 0},
      {"7", 7},
      {"0042", 42},
      {"+12", 12},
      {"-3", -3},
      {"   25", 25},
      {"  -25", -25},
      // hexadecimal in either case, with a sign
      {"$50", 80},
      {"$ff", 255},
      {"$Ff", 255},
      {"-$10", -16},
      {"$FFFF", -1},
      {"$FFFFFFFF", -1},
      {"$00000000010", 16},
      // the low 16 bits as a signed number
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"65536", 0},
      {"65537", 1},
      {"99999", -31073},
      {"-32769", 32767},
      {"2147483647", -1},
      {"-2147483648", 0},
      // the signed 32-bit range for decimals, 32 bits for hexadecimal
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"$100000000", 0},
      // texts that are not a number at all
      {"", 0},
      {" ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"?5", 0},
      {"5?", 0},
      {"2;3", 0},
      {"12 ", 0},
      {"1 2", 0},
      {"+-1", 0},
      {"$-1", 0},
      {"$1G", 0},
      {"0x10", 0},
      {"\t5", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParameterValue(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(ParameterValue, LongTextOfDigitsReadsAsZeroInOnePass) {
  EXPECT_EQ(ParameterValue(std::string(1000000, '9')), 0);
  EXPECT_EQ(ParameterValue(std::string(1000000, '0') + "12"), 12);
}

}  // namespace
}  // namespace kromatix
