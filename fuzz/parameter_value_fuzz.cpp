// libFuzzer target: any bytes as a numeric field, read by ParameterValue and
// by an independent reading of the same rules.

#include <cstdio>
#include <cstdlib>

#include "conversion_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = kromatix_fuzz::CheckParameterValue(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "number check failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
