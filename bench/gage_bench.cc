// Gauged sites: a 100-year daily record (36,525 days) read from memory and
// from a file, and analysed from memory (annual minima, the log-Pearson III
// fit, the weighting with the regression). bench/README.md, "Gauged sites".
//   cmake --build build --target q7est_gage_bench && build/bench/q7est_gage_bench

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/descriptor_devices.h"
#include "io/memory_devices.h"
#include "gage/calendar.h"
#include "gage/gage_analysis.h"
#include "gage/record_reader.h"

namespace {

// 1924-04-01 .. 2024-03-31: 100 climatic years, 36,525 days, flows with a
// seasonal low and a day without a flow now and then, as a gauge's file has.
std::string hundred_years() {
  std::string csv = "date,flow\n";
  const int first = day_number({1924, 4, 1});
  char line[64];
  for (int i = 0; i < 36525; ++i) {
    write_iso_date(line, first + i);
    const double flow = 20.0 + 15.0 * std::cos(i * 2 * M_PI / 365.25) + (i * 7919 % 101) / 25.0;
    int length = iso_date_size;
    length +=
        i % 997 == 0 ? std::snprintf(line + length, 40, ",Ice\n") : std::snprintf(line + length, 40, ",%.3g\n", flow);
    csv.append(line, static_cast<std::size_t>(length));
  }
  return csv;
}

const std::string& record_text() {
  static const std::string text = hundred_years();
  return text;
}

void record_from_memory(benchmark::State& state) {
  daily_series series;
  for (auto _ : state) {
    memory_input input(record_text());
    const record_outcome got = read_daily_record(input, {}, series);
    if (got.faulty()) state.SkipWithError(got.message.c_str());
    benchmark::DoNotOptimize(series.flows.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record_text().size()));
  state.counters["days"] = static_cast<double>(series.flows.size());
}
BENCHMARK(record_from_memory)->Unit(benchmark::kMicrosecond);

void record_from_file(benchmark::State& state) {
  char path[] = "/tmp/q7est_gage_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, record_text().data(), record_text().size()) != static_cast<long>(record_text().size())) {
    state.SkipWithError("cannot write the record file");
    return;
  }
  close(fd);
  daily_series series;
  for (auto _ : state) {
    const int in = open(path, O_RDONLY);
    descriptor_input input(in);
    const record_outcome got = read_daily_record(input, {}, series);
    close(in);
    if (got.faulty()) state.SkipWithError(got.message.c_str());
  }
  unlink(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record_text().size()));
}
BENCHMARK(record_from_file)->Unit(benchmark::kMicrosecond);

void analysis_from_memory(benchmark::State& state) {
  daily_series series;
  memory_input input(record_text());
  static_cast<void>(read_daily_record(input, {}, series));
  site_fields basin{"3", "100", "10", "", {}};
  gage_options options;
  gage_regression regression;
  regression_of(basin, options.regression, regression);
  gage_analysis analysis;
  for (auto _ : state) {
    analyse_gage(series, options, state.range(0) != 0 ? &regression : nullptr, analysis);
    benchmark::DoNotOptimize(analysis.statistics.data());
  }
  state.counters["years"] = static_cast<double>(analysis.fit.years);
}
BENCHMARK(analysis_from_memory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The frequency factor alone: the gamma quantile of Boost.Math.
void frequency_factor_alone(benchmark::State& state) {
  double skew = -1.5;
  for (auto _ : state) {
    benchmark::DoNotOptimize(frequency_factor(skew, 0.1));
    skew = skew > 1.5 ? -1.5 : skew + 0.0137;
  }
}
BENCHMARK(frequency_factor_alone)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
