// Nanoseconds per fixed_field_text call: the report's own values, then values
// chosen to take the slow turns (halfway values, carries, wide and narrow
// fields, the special texts). Each iteration is one call; the values cycle.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "console/fixed_field.h"
#include "models/estimates.h"

namespace {

// A small generator of our own, so that every run sees the same values.
struct lcg {
  std::uint64_t state;
  double next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  }
  float in(float lower, float upper) { return lower + static_cast<float>(next()) * (upper - lower); }
};

// The six results of the region routines for sites spread over the
// applicable ranges: exactly what the report's fields receive.
std::vector<float> report_values() {
  lcg random{12345};
  std::vector<float> values;
  for (int site = 0; site < 1024; ++site) {
    const region_id region = *region_of(1 + site % 3);
    site_characteristics given;
    for (const characteristic which : characteristics_of(region)) {
      const applicable_range range = range_of(region, which);
      value_of(given, which) = random.in(range.lower, range.upper);
    }
    if (region == region_id::two && site % 10 == 2) given.slope = slope_not_applicable;
    const region_estimates e = estimate(region, given);
    for (float v : {e.q72.value, e.q72.lower, e.q72.upper, e.q710.value, e.q710.lower, e.q710.upper}) {
      values.push_back(v);
    }
  }
  return values;
}

void run(benchmark::State& state, const std::vector<float>& values, int width, int decimals) {
  char out[64];
  std::size_t at = 0;
  for (auto _ : state) {
    fixed_field_text(values[at], width, decimals, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    if (++at == values.size()) at = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_fixed_field_report_values(benchmark::State& state) {
  static const std::vector<float> values = report_values();
  run(state, values, 15, 1);
}
BENCHMARK(BM_fixed_field_report_values);

// Values a user's site gives most often: tens to hundreds with one decimal.
void BM_fixed_field_typical(benchmark::State& state) {
  static const std::vector<float> values = [] {
    lcg random{7};
    std::vector<float> v;
    for (int i = 0; i < 1024; ++i) v.push_back(random.in(0.5f, 500.0f));
    return v;
  }();
  run(state, values, 15, 1);
}
BENCHMARK(BM_fixed_field_typical);

void BM_fixed_field_zero(benchmark::State& state) { run(state, {0.0f, -0.0f}, 15, 1); }
BENCHMARK(BM_fixed_field_zero);

// Binary fractions that stand exactly halfway: the tie test decides.
void BM_fixed_field_halfway(benchmark::State& state) {
  run(state, {0.25f, 0.75f, 1.25f, 12.25f, 42.25f, 1000.75f, 65536.25f, 0.125f}, 15, 1);
}
BENCHMARK(BM_fixed_field_halfway);

// Roundings that carry into a new leading digit, and values just below them.
void BM_fixed_field_carry(benchmark::State& state) {
  run(state, {9.99f, 99.95f, 999.96f, 0.96f, 9999999.9f, 0.05f, 0.15f, 0.65f}, 15, 1);
}
BENCHMARK(BM_fixed_field_carry);

// Beyond nine significant digits (zeros shown), and too wide for the field.
void BM_fixed_field_large(benchmark::State& state) {
  run(state, {123456789.0f, 1e12f, 9999999999999.0f, 1e14f, -1e13f, 3.4e38f}, 15, 1);
}
BENCHMARK(BM_fixed_field_large);

// Below the first shown decimal, negative ones with and without a sign.
void BM_fixed_field_tiny(benchmark::State& state) {
  run(state, {-0.04f, -0.06f, 0.004f, 1e-10f, 1e-38f, 1e-45f, -1e-40f, 0.049999f}, 15, 1);
}
BENCHMARK(BM_fixed_field_tiny);

void BM_fixed_field_special(benchmark::State& state) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  run(state, {infinity, -infinity, std::numeric_limits<float>::quiet_NaN()}, 15, 1);
}
BENCHMARK(BM_fixed_field_special);

// Narrow fields: the leading "0" dropped, asterisks.
void BM_fixed_field_narrow(benchmark::State& state) { run(state, {0.5f, 9.99f, -0.5f, 123.0f}, 4, 1); }
BENCHMARK(BM_fixed_field_narrow);

// Many decimals: the most digits the expansion ever keeps.
void BM_fixed_field_many_decimals(benchmark::State& state) {
  run(state, {3.14159265f, 0.1f, 2.5e-5f, 123.456f}, 30, 20);
}
BENCHMARK(BM_fixed_field_many_decimals);

}  // namespace
