#pragma once
// A batch input that mixes every kind of row, for the tests that run the
// batch on one thread and on several and compare: rows of each region,
// region 2's slope 99, refused rows (a region that is none, a value out of
// range, a value that is not a number, a row with too few fields), a basin
// across regions (weighted), values that only --extrapolate estimates,
// region 1's zero flows, records with every field empty (skipped) and blank
// lines, quoted fields with the delimiter, doubled quotes and line ends
// inside, a double quote inside an unquoted field, and CR LF line ends;
// and the input of a slow pipe.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch_run.h"
#include "io/memory_devices.h"
#include "io/streams.h"

namespace q7est_test {

inline const char* const mixed_header = "site_id,region,area,slope,precip,pct_region1,pct_region2,pct_region3,comment";

// The header and `rows` records after it, with `delimiter` between fields.
// Of every 14 records, 12 are rows (one of them has too few fields) and 2
// are no rows (a record of empty fields, counted as skipped, and a blank
// line).
inline std::string mixed_rows(long rows, char delimiter = ',') {
  std::string text;
  const auto add = [&](const std::string& record) {
    for (const char c : record) text += c == ',' ? delimiter : c;
  };
  add(mixed_header);
  text += '\n';
  for (long i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    const std::string tenths = std::to_string(i % 10);  // a varying decimal
    switch (i % 14) {
      case 0: add("R1-" + n + ",1,1" + n.substr(0, 2) + "." + tenths + ",10,56,,,,plain\n"); break;
      case 1:
        text += "\"Mill Creek" + std::string(1, delimiter) + " " + n + "\"";
        add(",2,100,1" + tenths + ",60,,,,\n");
        break;
      case 2: add("R3-" + n + ",3,2" + tenths + "0,15,,,,,crlf\r\n"); break;
      case 3: add("N-" + n + ",2,1" + tenths + ",99,55,,,,not applicable\n"); break;
      case 4: add("X-" + n + ",4,100,10,,,,,no region\n"); break;
      case 5: add("E-" + n + ",3,9" + tenths + "0,10,,,,,extrapolated\n"); break;
      case 6: add("W-" + n + ",,250,10,56,60,,40,weighted\n"); break;
      case 7: add(",,,,,,,,\n"); break;
      case 8: text += "\n"; break;
      case 9: add("F-" + n + ",3,100\n"); break;
      case 10:
        text += "\"6\"\" culvert\nnorth " + n + "\"";
        add(",1,100,10,56,,,,\"two\nlines\"\n");
        break;
      case 11: add("A-" + n + ",1,12a,10,56,,,,not a number\n"); break;
      case 12: add("Z-" + n + ",1,6." + tenths + ",4,52,,,,zero flow\n"); break;
      default: add("Q-" + n + ",3,100,10,,,,,6\"pipe\n"); break;
    }
  }
  return text;
}

// The input a pipe gives when its writer is slow: a line per read, and
// every read may wait. At each read it notes how many lines the output then
// holds.
class slow_lines final : public input_device {
 public:
  slow_lines(std::string bytes, const memory_output& output) : bytes_(std::move(bytes)), output_(output) {}
  long read(char* into, std::size_t most) override {
    lines_out.push_back(std::count(output_.bytes.begin(), output_.bytes.end(), '\n'));
    const std::size_t feed = bytes_.find('\n', at_);
    const std::size_t take = std::min((feed == std::string::npos ? bytes_.size() : feed + 1) - at_, most);
    std::memcpy(into, bytes_.data() + at_, take);
    at_ += take;
    return static_cast<long>(take);
  }
  bool may_wait() override { return true; }
  std::vector<long> lines_out;

 private:
  std::string bytes_;
  const memory_output& output_;
  std::size_t at_ = 0;
};

// A run of `input` through a slow pipe (slow_lines): how it ended, its
// output, and how many lines of it were out at each read.
struct slow_run {
  batch_stop stop = batch_stop::finished;
  std::string output;
  std::vector<long> lines_out;
  batch_threads threads;
};

inline slow_run run_slowly(const std::string& input, const batch_options& options) {
  memory_output out;
  slow_lines in(input, out);
  const batch_outcome outcome = run_batch(in, out, options);
  return {outcome.stop, std::move(out.bytes), std::move(in.lines_out), outcome.threads};
}

// The threads a run was asked for started (none for one job: every row on
// the reading thread).
inline void expect_threads_started(const batch_threads& threads, int jobs) {
  EXPECT_EQ(threads.estimating, jobs > 1 ? jobs : 0);
  if (jobs <= 1) {
    EXPECT_EQ(threads.chunks, 0);
    EXPECT_EQ(threads.chunks_estimated, 0);
    EXPECT_EQ(threads.read_by_writer, 0);
    EXPECT_EQ(threads.held_back, 0);
  }
}

// And rows went through them: the estimating threads made the rows of at
// least one chunk, and the writing thread wrote them.
inline void expect_rows_on_threads(const batch_threads& threads, int jobs) {
  expect_threads_started(threads, jobs);
  EXPECT_GT(threads.chunks_estimated, 0);
  EXPECT_LE(threads.chunks_estimated, threads.chunks);
}

// One run of a batch in memory: how it ended, what it wrote, and how much
// of its input it read.
struct batch_run_result {
  batch_outcome outcome;
  std::string output;
  std::size_t consumed = 0;
};

// `input` run on `jobs` threads, read in reads of at most `reads` bytes,
// the read after the last failing with `fail_at_end`.
inline batch_run_result run_in_memory(const std::string& input, batch_options options, int jobs,
                                      std::size_t reads = std::size_t{1} << 20, bool fail_at_end = false) {
  memory_input in(input, reads);
  if (fail_at_end) in.fail_at_end();
  memory_output out;
  options.jobs = jobs;
  batch_run_result run{run_batch(in, out, options), std::move(out.bytes), 0};
  run.consumed = in.consumed();
  return run;
}

// The same output bytes and the same outcome.
inline void expect_same_run(const batch_run_result& one, const batch_run_result& many) {
  EXPECT_EQ(many.outcome.stop, one.outcome.stop);
  EXPECT_EQ(many.outcome.rows, one.outcome.rows);
  EXPECT_EQ(many.outcome.skipped, one.outcome.skipped);
  EXPECT_EQ(many.outcome.estimated, one.outcome.estimated);
  EXPECT_EQ(many.outcome.refused, one.outcome.refused);
  EXPECT_EQ(many.outcome.line, one.outcome.line);
  EXPECT_EQ(many.outcome.message, one.outcome.message);
  EXPECT_EQ(many.outcome.problem, one.outcome.problem);
  EXPECT_EQ(many.output.size(), one.output.size());
  EXPECT_TRUE(many.output == one.output);  // (not printed: megabytes)
}

}  // namespace q7est_test
