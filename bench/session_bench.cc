// The output side and whole sessions in memory, without system calls: what
// is left of a run's cost when standard input and output cost nothing.
// Standard output is redirected (not a console), as in scripted use.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console_state.h"
#include "console/formatted_write.h"
#include "console/memory_console.h"
#include "io/streams.h"
#include "dialogue/dialogue.h"

namespace {

// Takes every byte and keeps only the count.
class counting_output final : public output_device {
 public:
  // Reports the whole count as done, so a caller sees neither a short write nor a failure.
  bool write(const char*, std::size_t count, std::size_t& done) override {
    done = count;
    bytes += count;
    return true;
  }
  // Grows over the life of the object and is not reset between iterations.
  std::uint64_t bytes = 0;
};

// A read of 0 bytes means end of input; the benchmarks built on this only write.
class empty_input final : public input_device {
 public:
  long read(char*, std::size_t) override { return 0; }
};

// The console is built from the addresses of its sibling members, so it is declared after them: it
// is initialised last and destroyed first, while the devices still exist.
struct redirected_writer {
  empty_input input;
  counting_output output;
  counting_output error;
  console_state console{{&input, &output, &error, {}}, throw_run_ended};
};

constexpr field_item banner_line[] = {text_field(), new_record()};
// The repeat covers the fixed field after it, so one row takes three values, each 15 wide with one
// decimal: 45 characters from the tab stop on.
constexpr field_item report_row[] = {move_right(1), literal("Q(7,2)"), tab_to(9), repeat(3), fixed_field(15, 1)};
// Two records of literals and tabs with no value field, which is why the call below passes no
// values.
constexpr field_item table_head[] = {
    literal(" Flow Char."), tab_to(20), literal("Estimated"), tab_to(35), literal("90 Percent Prediction Interval"),
    new_record(),           tab_to(20), literal("Value"),     tab_to(35), literal("Lower limit   Upper limit"),
    new_record(),
};

void BM_write_free_empty(benchmark::State& state) {
  redirected_writer writer;
  for (auto _ : state) write_free(writer.console, 20);
  // The writer outlives the loop, so its count is already the total of all iterations and is not
  // multiplied by them.
  state.SetBytesProcessed(static_cast<std::int64_t>(writer.output.bytes));
}
BENCHMARK(BM_write_free_empty);

void BM_write_banner_line(benchmark::State& state) {
  redirected_writer writer;
  // 24 blanks, 32 characters of title and 24 blanks: 80 in all.
  const std::string line = "                        Regionalized Regression Analysis" + std::string(24, ' ');
  // The value is a view into the string above, which must stay alive and unchanged during the
  // loop.
  const field_value value[] = {std::string_view(line)};
  for (auto _ : state) write_formatted(writer.console, 23, banner_line, value);
  state.SetBytesProcessed(static_cast<std::int64_t>(writer.output.bytes));
}
BENCHMARK(BM_write_banner_line);

void BM_write_table_head(benchmark::State& state) {
  redirected_writer writer;
  for (auto _ : state) write_formatted(writer.console, 212, table_head);
  state.SetBytesProcessed(static_cast<std::int64_t>(writer.output.bytes));
}
BENCHMARK(BM_write_table_head);

void BM_write_report_row(benchmark::State& state) {
  redirected_writer writer;
  const field_value values[] = {9.185f, 3.351f, 23.28f};
  for (auto _ : state) write_formatted(writer.console, 213, report_row, values);
  state.SetBytesProcessed(static_cast<std::int64_t>(writer.output.bytes));
}
BENCHMARK(BM_write_report_row);

// The answers of `sites` sites cycling through the three regions, with an
// empty identifier, a refused value, an invalid region and region 2's slope
// 99 now and then: the kinds of answer bench/make_sites.awk mixes for the
// whole-program run.
std::string answers(int sites) {
  std::string text;
  char line[64];
  for (int n = 1; n <= sites; ++n) {
    std::snprintf(line, sizeof line, "KL-%06d\n", n);
    text += n % 20 == 0 ? "\n" : line;
    // An extra line ahead of the real region, which still follows: site 50 answers 7, then 3.
    if (n % 50 == 0) text += "7\n";
    const int region = 1 + n % 3;
    text += std::to_string(region) + "\n";
    // Runs from 0 to 96/97, so the scaled values stay below their upper ends: region 1's first
    // value goes from 5.27 to about 355.62.
    const double spread = (n % 97) / 97.0;
    if (region == 1) {
      std::snprintf(line, sizeof line, "%.2f\n%.2f\n%.2f\n", 5.27 + 354 * spread, 3.7 + 22 * spread, 52 + 8 * spread);
    } else if (region == 2) {
      // Within region 2 this holds for sites 22, 52, 82 and so on, one in ten of that region's.
      if (n % 10 == 2) {
        std::snprintf(line, sizeof line, "%.2f\n99\n%.2f\n", 2.08 + 420 * spread, 52 + 20 * spread);
      } else {
        std::snprintf(line, sizeof line, "%.2f\n%.2f\n%.2f\n", 2.08 + 420 * spread, 2.2 + 45 * spread,
                      52 + 20 * spread);
      }
    } else {
      std::snprintf(line, sizeof line, "%s%.2f\n%.2f\n", n % 33 == 0 ? "9999\n" : "", 3.7 + 506 * spread,
                    3.8 + 18 * spread);
    }
    text += line;
    // The last site gets an empty line instead of "y", which ends the session.
    text += n < sites ? "y\n" : "\n";
  }
  return text;
}

void BM_session(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  const std::string typed = answers(sites);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    // Made anew in each iteration, because a session uses up its input.
    memory_input input(typed);
    counting_output output;
    counting_output error;
    try {
      // The end of the run arrives as an exception carrying the exit status, so the process
      // survives to time the next session.
      run_dialogue({&input, &output, &error, {}}, throw_run_ended);
    } catch (const run_ended& ended) {
      if (ended.status != 0) state.SkipWithError("the session did not end plainly");
    }
    // This output lasts one iteration only, so its count is added up here.
    bytes += output.bytes;
  }
  state.SetItemsProcessed(state.iterations() * sites);  // items: sites
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_session)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
