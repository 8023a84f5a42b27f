// Runs every seed and every past finding of the fuzz targets through the
// same checks, so that a finding stays fixed in builds without libFuzzer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "conversion_check.h"

namespace kromatix_fuzz {
namespace {

namespace fs = std::filesystem;

using Check = std::string (*)(const uint8_t*, size_t);

// Checks every file under fuzz/<folder>/<target>; returns how many there were.
int ReplayAll(const std::string& folder, const std::string& target, Check check) {
  int count = 0;
  const fs::path directory = fs::path(KROMATIX_FUZZ_DIR) / folder / target;
  if (!fs::is_directory(directory)) return 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string input = bytes.str();
    EXPECT_EQ(check(reinterpret_cast<const uint8_t*>(input.data()), input.size()), "") << entry.path();
    ++count;
  }
  return count;
}

TEST(FuzzReplay, ConversionSeedsAndFindings) {
  EXPECT_GE(ReplayAll("corpus", "conversion", CheckConversion), 20);
  ReplayAll("regressions", "conversion", CheckConversion);
}

TEST(FuzzReplay, ParameterValueSeedsAndFindings) {
  EXPECT_GE(ReplayAll("corpus", "parameter_value", CheckParameterValue), 10);
  ReplayAll("regressions", "parameter_value", CheckParameterValue);
}

}  // namespace
}  // namespace kromatix_fuzz
