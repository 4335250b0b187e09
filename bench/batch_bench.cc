// Batch throughput: sites per second through the whole batch (CSV reading,
// the estimate, CSV or JSON Lines writing) on 1,000,000 generated rows held
// in memory, with the output thrown away. Also counts the allocations of a
// run, which must not grow with the number of rows.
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

// A deterministic spread of sites over the three regions, inside their
// applicable ranges, with one row in 50 refused (a slope far out of range)
// and region 2's "not applicable" slope now and then.
std::string generate_sites(long count) {
  std::string csv = "site_id,region,area,slope,precip,basin\n";
  csv.reserve(static_cast<std::size_t>(count) * 48);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto uniform = [&](double lower, double upper) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return lower + (upper - lower) * double(state >> 11) * 0x1.0p-53;
  };
  char line[160];
  for (long i = 0; i < count; ++i) {
    const int region = int(i % 3) + 1;
    double area = 0, slope = 0, precip = 0;
    switch (region) {
      case 1: area = uniform(5.27, 360), slope = uniform(3.7, 25.9), precip = uniform(52, 60); break;
      case 2: area = uniform(2.08, 423), slope = i % 11 == 0 ? 99 : uniform(2.2, 47.8), precip = uniform(52, 72); break;
      default: area = uniform(3.7, 510), slope = uniform(3.8, 21.9); break;
    }
    if (i % 50 == 7) slope = 480;
    int length = 0;
    if (region == 3) {
      length = std::snprintf(line, sizeof line, "S%07ld,3,%.2f,%.2f,,upper basin %ld\n", i, area, slope, i % 97);
    } else {
      length = std::snprintf(line, sizeof line, "S%07ld,%d,%.2f,%.2f,%.1f,\"basin, part %ld\"\n", i, region, area,
                             slope, precip, i % 97);
    }
    csv.append(line, static_cast<std::size_t>(length));
  }
  return csv;
}

const std::string& sites() {
  static const std::string generated = generate_sites(site_count);
  return generated;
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

void BM_batch(benchmark::State& state, batch_format format) {
  const std::string& csv = sites();
  long allocated = 0;
  std::size_t written = 0;
  batch_options options;
  options.format = format;
  for (auto _ : state) {
    view_input input(csv);
    discard_output output;
    const long before = allocations.load();
    const batch_outcome outcome = run_batch(input, output, options);
    allocated = allocations.load() - before;
    written = output.bytes;
    if (outcome.stop != batch_stop::finished || outcome.rows != site_count) state.SkipWithError("batch failed");
    benchmark::DoNotOptimize(outcome);
  }
  state.SetItemsProcessed(state.iterations() * site_count);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
  state.counters["allocations_per_run"] = double(allocated);
  state.counters["output_MB"] = double(written) / 1e6;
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

BENCHMARK_CAPTURE(BM_batch, csv, batch_format::csv)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_batch, jsonl, batch_format::jsonl)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
