// libFuzzer target: the batch (CSV and JSON Lines reading, the estimate, the
// CSV and JSON Lines writers) on arbitrary bytes, read as a CSV file and as
// JSON Lines, with a delimiter and a device chunking chosen by the first byte
// (batch_checks.h, check_batch; jsonl_input_checks.h, check_jsonl_input).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "jsonl_input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = q7est_fuzz::check_batch_inputs(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "batch rule broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
