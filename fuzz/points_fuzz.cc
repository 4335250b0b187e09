// libFuzzer target: the reader of the basin command's points file on
// arbitrary bytes, with a delimiter and a device chunking chosen by the
// first byte (points_checks.h, check_points).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "points_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = q7est_fuzz::check_points(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "points rule broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
