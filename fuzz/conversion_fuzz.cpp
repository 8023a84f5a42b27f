// libFuzzer target: any bytes as a column answer and an ANSI file, converted
// in memory and checked against the invariants of CheckConversion, then its
// second half converted after it in the same process and checked the same
// way.

#include <cstdio>
#include <cstdlib>

#include "conversion_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = kromatix_fuzz::CheckTwoConversions(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "conversion check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
