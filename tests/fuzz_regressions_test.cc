// Every input the fuzz targets were ever given to keep, replayed through the
// same checks: fuzz/regressions/<target>/ holds each input that once broke a
// rule or made a sanitizer report, fuzz/corpus/<target>/ the seeds. Under
// the sanitizer build a report aborts the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "../fuzz/batch_checks.h"
#include "../fuzz/fuzz_checks.h"
#include "../fuzz/jsonl_input_checks.h"
#include "../fuzz/minima_checks.h"
#include "../fuzz/record_checks.h"
#include "../fuzz/serve_checks.h"
#include "../fuzz/points_checks.h"
#include "../fuzz/map_request_checks.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  std::string (*check)(std::string_view input);
};

constexpr Target kTargets[] = {
    {"free_input", q7est_fuzz::check_free_input},
    {"dialogue", q7est_fuzz::check_dialogue},
    {"batch", q7est_fuzz::check_batch_inputs},
    {"record", q7est_fuzz::check_record},
    {"serve_request", q7est_fuzz::check_serve_request},
    {"points", q7est_fuzz::check_points},
    {"minima", q7est_fuzz::check_minima},
    {"map_request", q7est_fuzz::check_map_request},
};

std::vector<fs::path> inputs_in(const fs::path& dir) {
  std::vector<fs::path> inputs;
  if (!fs::is_directory(dir)) return inputs;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.') inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replays fuzz/<kind>/<target>/*; returns how many inputs there were.
size_t replay(const char* kind) {
  size_t count = 0;
  for (const Target& target : kTargets) {
    for (const fs::path& input : inputs_in(fs::path(Q7EST_SOURCE_DIR) / "fuzz" / kind / target.name)) {
      SCOPED_TRACE(input.string());
      EXPECT_EQ(target.check(contents(input)), "");
      ++count;
    }
  }
  return count;
}

TEST(FuzzRegressions, EveryInputThatOnceFailedPassesItsChecks) { EXPECT_GT(replay("regressions"), 0u); }

TEST(FuzzRegressions, EverySeedPassesItsChecks) { EXPECT_GT(replay("corpus"), 0u); }

}  // namespace
