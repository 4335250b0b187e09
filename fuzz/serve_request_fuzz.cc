// libFuzzer target: the service's reading of a request (the query's
// percent-decoding and parameters, the JSON body's sites, the batch's
// options) and its answer, on arbitrary bytes (serve_checks.h).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "serve_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string problem = q7est_fuzz::check_serve_request(input);
  if (!problem.empty()) {
    std::fprintf(stderr, "service rule broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
