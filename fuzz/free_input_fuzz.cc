// libFuzzer target: the free-form number reads and the text read, in an
// order and with a device chunking chosen by the first two bytes, on the rest
// of the input as standard input (fuzz_checks.h, check_free_input).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = q7est_fuzz::check_free_input(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "free-form input rule broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
