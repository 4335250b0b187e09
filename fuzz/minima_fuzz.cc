// libFuzzer target: the given-minima table of `q7est gage --minima` on
// arbitrary bytes, with the device's chunking chosen by the first byte, and
// the fit and report of whatever it reads (minima_checks.h, check_minima).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "minima_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = q7est_fuzz::check_minima(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "minima rule broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
