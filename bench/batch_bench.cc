// Batch throughput: sites per second through the whole batch (CSV reading,
// the estimate, CSV or JSON Lines writing) on 1,000,000 generated rows held
// in memory, with the output thrown away: rows that are all estimated, and
// rows that are all refused, on one thread; the estimated ones on every
// core too. Also counts the allocations of a run, which must not grow with
// the number of rows.
//   cmake --build build --target q7est_batch_bench && build/q7est_batch_bench

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "batch/batch_run.h"
#include "batch/chunked_run.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Every allocation of the process is counted; the batch's own are the ones
// made between two readings of the counter.
[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

constexpr long site_count = 1'000'000;

enum class row_kind {
  valid,    // every row estimated
  refused,  // every row refused with a range message
};

// A deterministic spread of sites over the three regions in turn, each
// value drawn over its region's applicable range (src/models/characteristics.cc),
// region 2's "not applicable" slope 99 in one of its rows in 10, and a
// pass-through column, quoted (it holds a comma) in one row in 3. Refused
// rows are the same with one value just outside its range. As
// bench/make_rows.awk writes them for the whole program.
std::string generate_sites(long count, row_kind kind) {
  std::string csv = "site_id,region,area,slope,precip,basin\n";
  csv.reserve(static_cast<std::size_t>(count) * 48);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto uniform = [&](double lower, double upper) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return lower + (upper - lower) * (0.001 + 0.998 * double(state >> 11) * 0x1.0p-53);
  };
  const bool refused = kind == row_kind::refused;
  char line[160];
  for (long i = 0; i < count; ++i) {
    const int region = int(i % 3) + 1;
    double area = 0, slope = 0, precip = 0;
    switch (region) {
      case 1:
        area = refused ? uniform(361, 450) : uniform(5.27, 360), slope = uniform(3.7, 25.9), precip = uniform(52, 60);
        break;
      case 2:
        area = uniform(2.08, 423), slope = i / 3 % 10 == 0 ? 99 : uniform(2.2, 47.8);
        precip = refused ? uniform(72.2, 90) : uniform(52, 72);
        break;
      default: area = uniform(3.7, 510), slope = refused ? uniform(22, 27) : uniform(3.8, 21.9); break;
    }
    int length = 0;
    const char* const quote = i % 3 == 0 ? "\"" : "";
    const char* const comma = i % 3 == 0 ? ", upper" : "";
    if (region == 3) {
      length = std::snprintf(line, sizeof line, "S%07ld,3,%.2f,%.2f,,%sCreek %ld%s%s\n", i, area, slope, quote, i % 97,
                             comma, quote);
    } else {
      length = std::snprintf(line, sizeof line, "S%07ld,%d,%.2f,%.2f,%.1f,%sCreek %ld%s%s\n", i, region, area, slope,
                             precip, quote, i % 97, comma, quote);
    }
    csv.append(line, static_cast<std::size_t>(length));
  }
  return csv;
}

const std::string& sites(row_kind kind) {
  if (kind == row_kind::valid) {
    static const std::string valid = generate_sites(site_count, row_kind::valid);
    return valid;
  }
  static const std::string refused = generate_sites(site_count, row_kind::refused);
  return refused;
}

// The generated file, read in the pieces a file would give.
class view_input final : public input_device {
 public:
  explicit view_input(std::string_view bytes) : bytes_(bytes) {}
  long read(char* into, std::size_t most) override {
    const std::size_t take = std::min(most, bytes_.size());
    std::memcpy(into, bytes_.data(), take);
    bytes_.remove_prefix(take);
    return static_cast<long>(take);
  }

 private:
  std::string_view bytes_;
};

class discard_output final : public output_device {
 public:
  bool write(const char*, std::size_t count, std::size_t& done) override {
    done = count;
    bytes += count;
    return true;
  }
  std::size_t bytes = 0;
};

// `jobs` 0: one thread per core (default_jobs()).
void BM_batch(benchmark::State& state, batch_format format, row_kind kind, int jobs) {
  const std::string& csv = sites(kind);
  batch_options options;
  options.format = format;
  options.jobs = jobs;
  long allocated = 0;
  std::size_t written = 0;
  for (auto _ : state) {
    view_input input(csv);
    discard_output output;
    const long before = allocations.load();
    const batch_outcome outcome = run_batch(input, output, options);
    allocated = allocations.load() - before;
    written = output.bytes;
    const long expected = kind == row_kind::valid ? outcome.estimated : outcome.refused;
    if (outcome.stop != batch_stop::finished || outcome.rows != site_count || expected != site_count) {
      state.SkipWithError("batch failed, or rows not all estimated (or all refused)");
    }
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(state.iterations() * site_count);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
  state.counters["allocations_per_run"] = double(allocated);
  state.counters["output_MB"] = double(written) / 1e6;
  state.counters["threads"] = jobs == 0 ? double(default_jobs()) : double(jobs);
}

// A header of 100,000 columns and one row: the header check, in time in
// proportion to the header's width.
void BM_wide_header(benchmark::State& state) {
  std::string csv = "site_id,region,area,slope,precip";
  for (int i = 0; i < 100'000; ++i) csv += ",Column " + std::to_string(i);
  csv += "\nA,3,100,10,";
  for (int i = 0; i < 100'000; ++i) csv += ",x";
  csv += '\n';
  batch_options options;
  options.format = batch_format::jsonl;
  for (auto _ : state) {
    view_input input(csv);
    discard_output output;
    const batch_outcome outcome = run_batch(input, output, options);
    if (outcome.stop != batch_stop::finished || outcome.estimated != 1) state.SkipWithError("batch failed");
    benchmark::DoNotOptimize(outcome);
  }
}

BENCHMARK(BM_wide_header)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_batch, csv_valid, batch_format::csv, row_kind::valid, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_batch, csv_refused, batch_format::csv, row_kind::refused, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_batch, jsonl_valid, batch_format::jsonl, row_kind::valid, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_batch, jsonl_refused, batch_format::jsonl, row_kind::refused, 1)->Unit(benchmark::kMillisecond);
// Every core (wall-clock time: the work is on other threads).
BENCHMARK_CAPTURE(BM_batch, csv_valid_all_cores, batch_format::csv, row_kind::valid, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_batch, jsonl_valid_all_cores, batch_format::jsonl, row_kind::valid, 0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
