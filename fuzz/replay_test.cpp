// Runs every input in the fuzz corpus (the hand-made seeds and the found-*
// inputs the fuzz targets turned up) through the same checks, so that what
// a finding showed stays fixed in builds without libFuzzer.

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

// Checks every file in fuzz/corpus/<target>; returns how many there were.
int ReplayCorpus(const std::string& target, Check check) {
  int count = 0;
  const fs::path directory = fs::path(KROMATIX_FUZZ_DIR) / "corpus" / target;
  if (!fs::is_directory(directory)) {
    ADD_FAILURE() << "no corpus folder " << directory;
    return 0;
  }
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

TEST(FuzzReplay, ConversionSeedsAndFindings) { EXPECT_GE(ReplayCorpus("conversion", CheckTwoConversions), 20); }

TEST(FuzzReplay, ParameterValueSeedsAndFindings) {
  EXPECT_GE(ReplayCorpus("parameter_value", CheckParameterValue), 10);
}

}  // namespace
}  // namespace kromatix_fuzz
