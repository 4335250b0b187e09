// libFuzzer target: the map's reading of a tile's name and of a basin's
// query on arbitrary bytes (map_request_checks.h, check_map_request).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "map_request_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = q7est_fuzz::check_map_request(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "map request rule broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
