// libFuzzer target: the whole dialogue from the first banner to the end of
// the run, with the input as standard input and the output kept in memory
// (fuzz_checks.h, check_dialogue).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = q7est_fuzz::check_dialogue(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "dialogue rule broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
