// libFuzzer target: the daily-record reader of the gage command on
// arbitrary bytes, with the device's chunking chosen by the first byte, and
// the analysis of whatever it reads (record_checks.h, check_record).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "record_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = q7est_fuzz::check_record(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "record rule broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
