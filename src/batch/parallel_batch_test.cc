// The batch on several threads against the batch on one: the same output
// bytes and the same outcome, for every kind of row, on success and when
// the run stops in the middle; and rows still handed on before a read that
// may wait.
#include "batch/chunked_run.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/mixed_rows_test_support.h"
#include "io/memory_devices.h"

namespace {

using q7est_test::expect_rows_on_threads;
using q7est_test::expect_threads_started;
using q7est_test::mixed_rows;

using BatchRun = q7est_test::batch_run_result;

BatchRun run_with(const std::string& input, batch_options options, int jobs, std::size_t chunk = 1 << 20,
                  bool fail_at_end = false) {
  return q7est_test::run_in_memory(input, options, jobs, chunk, fail_at_end);
}

void expect_same(const BatchRun& one, const BatchRun& many) { q7est_test::expect_same_run(one, many); }

constexpr int job_counts[] = {2, 3, 8};

// 14 records make 12 rows (8 estimated, 9 with --extrapolate) and 1
// skipped: see mixed_rows. 28,000 records are some 800 KB, thirteen chunks
// and more.
constexpr long mixed_records = 28'000;

TEST(ParallelBatch, SameBytesAndOutcomeForEveryJobCount) {
  for (const batch_format format : {batch_format::csv, batch_format::jsonl}) {
    for (const bool extrapolate : {false, true}) {
      for (const char delimiter : {',', ';'}) {
        SCOPED_TRACE(testing::Message() << (format == batch_format::csv ? "csv" : "jsonl")
                                        << (extrapolate ? ", extrapolating" : "") << ", delimiter " << delimiter);
        const std::string input = mixed_rows(mixed_records, delimiter);
        batch_options options;
        options.format = format;
        options.estimating.extrapolate = extrapolate;
        options.delimiter = delimiter;
        const BatchRun one = run_with(input, options, 1);
        ASSERT_EQ(one.outcome.stop, batch_stop::finished) << one.outcome.message;
        EXPECT_EQ(one.outcome.rows, mixed_records / 14 * 12);
        EXPECT_EQ(one.outcome.skipped, mixed_records / 14);
        EXPECT_EQ(one.outcome.estimated, mixed_records / 14 * (extrapolate ? 9 : 8));
        expect_threads_started(one.outcome.threads, 1);
        for (const int jobs : job_counts) {
          // Reads of a file's size, and of an odd size that splits records.
          for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4093}}) {
            SCOPED_TRACE(testing::Message() << jobs << " jobs, reads of " << chunk);
            const BatchRun many = run_with(input, options, jobs, chunk);
            expect_same(one, many);
            // Lines far shorter than a chunk: at least as many chunks as
            // the input holds chunks' bytes, most of them read and
            // estimated by the threads (a quoted field across a chunk's
            // end aside).
            expect_rows_on_threads(many.outcome.threads, jobs);
            EXPECT_GE(many.outcome.threads.chunks, static_cast<long>(input.size() / default_chunk_bytes));
            EXPECT_GE(many.outcome.threads.chunks_estimated, many.outcome.threads.chunks / 2);
          }
        }
      }
    }
  }
}

TEST(ParallelBatch, FewRowsAndNone) {
  // An input within one chunk is read on the reading thread, no other
  // started; one a byte longer goes to the threads.
  const std::string header = std::string(q7est_test::mixed_header) + "\n";
  for (const std::string& input : {header, header + "A,3,100,10,,,,,\n", header + ",,,,,,,,\n", mixed_rows(15)}) {
    for (const int jobs : job_counts) {
      for (const std::size_t reads : {std::size_t{1} << 20, std::size_t{7}}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs, reads of " << reads << ": " << input);
        const BatchRun one = run_with(input, {}, 1, reads);
        batch_options options;
        options.chunk_bytes = input.size();
        const BatchRun within = run_with(input, options, jobs, reads);
        expect_same(one, within);
        expect_threads_started(within.outcome.threads, 1);
        options.chunk_bytes = input.size() - 1;
        const BatchRun beyond = run_with(input, options, jobs, reads);
        expect_same(one, beyond);
        if (input != header) expect_threads_started(beyond.outcome.threads, jobs);
      }
    }
  }
}

TEST(ParallelBatch, OutputToATerminal) {
  // Each row handed on at once on one thread, each chunk on several: the
  // same bytes.
  batch_options options;
  options.flush_each_row = true;
  const std::string input = mixed_rows(20'000);
  const BatchRun one = run_with(input, options, 1);
  for (const int jobs : job_counts) {
    SCOPED_TRACE(jobs);
    const BatchRun many = run_with(input, options, jobs);
    expect_same(one, many);
    expect_rows_on_threads(many.outcome.threads, jobs);
  }
}

TEST(ParallelBatch, RowsLongerThanAChunk) {
  // Fields of 300,000 bytes (a chunk holds 64 KiB of input), plain and
  // quoted, among short rows.
  const std::string header = std::string(q7est_test::mixed_header) + "\n";
  const std::string long_text(300'000, 'x');
  std::string input = header;
  for (int i = 0; i < 3; ++i) {
    input += "A,3,100,10,,,,," + long_text + "\n";
    input += "\"B, " + long_text + "\",3,100,10,,,,,\n";
    input += mixed_rows(5000).substr(header.size());
  }
  for (const batch_format format : {batch_format::csv, batch_format::jsonl}) {
    batch_options options;
    options.format = format;
    const BatchRun one = run_with(input, options, 1);
    ASSERT_EQ(one.outcome.stop, batch_stop::finished);
    for (const int jobs : job_counts) {
      SCOPED_TRACE(jobs);
      const BatchRun many = run_with(input, options, jobs);
      expect_same(one, many);
      expect_rows_on_threads(many.outcome.threads, jobs);
      // Each of the six long rows is read by the writing thread, from the
      // chunk it starts in on.
      EXPECT_GE(many.outcome.threads.read_by_writer, 6);
    }
  }
}

// What the header and the readers decide about a row, carried in the
// chunks: columns without a name (dropped, or refusing a value under them),
// rows wider and narrower than the header (their fields counted), a file
// without precip, the decimal comma, and JSON Lines input with the rows its
// reader refuses; each among short rows and rows longer than a chunk.
TEST(ParallelBatch, TheHeaderAndTheReadersRulesOnEveryThread) {
  struct Case {
    const char* what;
    std::string header;
    std::vector<std::string> rows;       // repeated, in turn
    std::vector<std::string> long_rows;  // longer than a chunk: a few times among them
    std::vector<std::string> statuses;   // text the rows' output must hold (no quotes in it)
    batch_format input_format = batch_format::csv;
    bool decimal_comma = false;
  };
  const std::string long_text(200'000, 'x');
  const std::vector<Case> cases = {
      {"columns without a name",
       "site_id,region,area,slope,precip,,stream,\n",
       {"A,3,100,10,,,s1,\n", "B,3,100,10,,x,s2,\n", "C,3,100,10,,,s3,,extra,more\n", "D,3,100\n"},
       {"E,3,100,10,,,\"" + long_text + "\",\n", "F,3,100,10,,\"" + long_text + "\",,\n",
        "G,3,100,10,,,\"" + long_text + "\",,x\n"},
       {"has no name in the header, yet holds", "row has 10 fields, the header has 8",
        "row has 3 fields, the header has 8"}},
      {"no precip column",
       "site_id,region,area,slope,stream\n",
       {"A,3,100,10,s\n", "B,1,100,10,s\n"},
       {"C,2,100,99," + long_text + "\n"},
       {"the file has no column precip"}},
      {"a decimal comma",
       "site_id;region;area;slope;precip\n",
       {"A;3;100,5;10;\n", "B;3;100.5;10;\n"},
       {"\"" + long_text + "\";1;100,5;10,5;56\n"},
       {"(the decimal mark is a comma)"},
       batch_format::csv,
       true},
      {"JSON Lines",
       "{\"site_id\":\"A\",\"region\":3,\"area\":100,\"slope\":10,\"stream\":\"s\"}\n",
       {"{\"site_id\":\"B\",\"region\":3,\"area\":100,\"slope\":10}\n",
        "{\"site_id\":\"C\",\"region\":3,\"area\":100,\"area\":10}\n",
        "{\"site_id\":\"D\",\"region\":[3],\"area\":100,\"slope\":10}\n", "\n", "{\"site_id\":null,\"region\":null}\n"},
       {"{\"site_id\":\"E\",\"region\":1,\"area\":100,\"slope\":10,\"precip\":56,\"stream\":\"" + long_text + "\"}\n",
        "{\"site_id\":\"F\",\"region\":3,\"area\":100,\"slope\":10,\"" + long_text + "\":1}\n"},
       {"appears twice in the object", "is not on the first line"},
       batch_format::jsonl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string input = c.header;
    // Enough rows for several chunks, the long ones among them.
    for (int i = 0; i < 12'000; ++i) {
      input += c.rows[static_cast<std::size_t>(i) % c.rows.size()];
      if (i % 5000 == 10) {
        for (const std::string& row : c.long_rows) input += row;
      }
    }
    for (const batch_format format : {batch_format::csv, batch_format::jsonl}) {
      batch_options options;
      options.format = format;
      options.input_format = c.input_format;
      options.estimating.decimal_comma = c.decimal_comma;
      if (c.decimal_comma) options.delimiter = ';';
      const BatchRun one = run_with(input, options, 1);
      ASSERT_EQ(one.outcome.stop, batch_stop::finished) << one.outcome.message;
      EXPECT_GT(one.outcome.estimated, 0);
      EXPECT_GT(one.outcome.refused, 0);
      for (const std::string& status : c.statuses) {
        EXPECT_NE(one.output.find(status), std::string::npos) << status;
      }
      for (const int jobs : job_counts) {
        for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4093}}) {
          SCOPED_TRACE(testing::Message() << jobs << " jobs, reads of " << chunk);
          const BatchRun many = run_with(input, options, jobs, chunk);
          expect_same(one, many);
          expect_rows_on_threads(many.outcome.threads, jobs);
          EXPECT_GT(many.outcome.threads.read_by_writer, 0);  // the long rows
        }
      }
    }
  }
}

TEST(ParallelBatch, AFileErrorInTheMiddle) {
  struct Case {
    const char* what;
    std::string bad;  // the record that stops the run
    std::string message;
    bool rows_after;  // more rows follow it
  };
  const std::vector<Case> cases = {
      {"text after a closing quote", "\"A\"x,3,100,10,,,,,\n",
       "text after a closing quote (a double quote inside a quoted field is written twice)", true},
      {"a quote that never closes", "\"A,3,100,10,,,,,\nB,3,100,10,,,,,\n",
       "unterminated quote: the quoted field that opens here never closes", false},
  };
  const std::string before = mixed_rows(mixed_records);
  // The rows before the error end at this line.
  const long lines_before = static_cast<long>(std::count(before.begin(), before.end(), '\n'));
  for (const Case& c : cases) {
    for (const batch_format format : {batch_format::csv, batch_format::jsonl}) {
      SCOPED_TRACE(c.what);
      std::string input = before + c.bad;
      if (c.rows_after) input += mixed_rows(2000).substr(std::strlen(q7est_test::mixed_header) + 1);
      batch_options options;
      options.format = format;
      const BatchRun one = run_with(input, options, 1);
      ASSERT_EQ(one.outcome.stop, batch_stop::file_error);
      EXPECT_EQ(one.outcome.line, lines_before + 1);
      EXPECT_EQ(one.outcome.message, c.message);
      // Every row before the error is written, and nothing after it.
      const BatchRun whole = run_with(before, options, 1);
      EXPECT_TRUE(one.output == whole.output);
      for (const int jobs : job_counts) {
        for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4093}}) {
          SCOPED_TRACE(testing::Message() << jobs << " jobs, reads of " << chunk);
          const BatchRun many = run_with(input, options, jobs, chunk);
          expect_same(one, many);
          expect_rows_on_threads(many.outcome.threads, jobs);
        }
      }
    }
  }
}

TEST(ParallelBatch, AReadErrorInTheMiddle) {
  const std::string input = mixed_rows(mixed_records) + "A,3,100";  // a record cut short by the failure
  const BatchRun one = run_with(input, {}, 1, 4093, true);
  ASSERT_EQ(one.outcome.stop, batch_stop::read_error);
  for (const int jobs : job_counts) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs");
    const BatchRun many = run_with(input, {}, jobs, 4093, true);
    expect_same(one, many);
    expect_rows_on_threads(many.outcome.threads, jobs);
  }
}

TEST(ParallelBatch, RowsAreHandedOnBeforeAReadThatMayWait) {
  // Plain records only: one line each, one read each.
  std::string input = "site_id,region,area,slope,precip\n";
  for (int i = 0; i < 40; ++i) input += i % 3 == 0 ? "B,4,1,1,\n" : "A,3,100,10,\n";
  for (const batch_format format : {batch_format::csv, batch_format::jsonl}) {
    batch_options options;
    options.format = format;
    const q7est_test::slow_run one = q7est_test::run_slowly(input, options);
    ASSERT_EQ(one.stop, batch_stop::finished);
    // One thread: before each read, every row read so far is out.
    const long header_line = format == batch_format::csv ? 1 : 0;
    ASSERT_EQ(one.lines_out.size(), 42u);  // the header, 40 rows, the end
    for (std::size_t read = 1; read < one.lines_out.size(); ++read) {
      EXPECT_EQ(one.lines_out[read], header_line + static_cast<long>(read) - 1);
    }
    for (const int jobs : job_counts) {
      SCOPED_TRACE(jobs);
      options.jobs = jobs;
      options.chunk_bytes = 16;  // the header alone more than a chunk: the threads start after it
      const q7est_test::slow_run many = q7est_test::run_slowly(input, options);
      ASSERT_EQ(many.stop, batch_stop::finished);
      EXPECT_EQ(many.lines_out, one.lines_out);
      EXPECT_EQ(many.output, one.output);
      // Each line a chunk of its own, handed on before the read after it.
      expect_rows_on_threads(many.threads, jobs);
      EXPECT_EQ(many.threads.chunks, 40);
    }
  }
}

TEST(ParallelBatch, AFailedWriteEndsTheReading) {
  const std::string input = mixed_rows(500'000);  // some 15 MB
  const BatchRun whole = run_with(input, {}, 1);
  for (const int jobs : {1, 2, 3, 8}) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{100}, std::size_t{3'000'000}}) {
      SCOPED_TRACE(testing::Message() << jobs << " jobs, room for " << room << " bytes");
      memory_input in(input);
      memory_output out(room);
      batch_options options;
      options.jobs = jobs;
      const batch_outcome outcome = run_batch(in, out, options);
      EXPECT_EQ(outcome.stop, batch_stop::write_error);
      expect_threads_started(outcome.threads, jobs);
      EXPECT_EQ(outcome.message, "");
      EXPECT_EQ(out.bytes.size(), room);
      EXPECT_TRUE(whole.output.starts_with(out.bytes));
      // The reading stopped soon after: a few chunks in flight at most, far
      // from the whole input.
      EXPECT_LT(in.consumed(), input.size() / 2);
    }
  }
}

TEST(ParallelBatch, DefaultJobs) {
  const int jobs = default_jobs();
  EXPECT_GE(jobs, 1);
  EXPECT_LE(jobs, most_default_jobs);
  // The cores this thread may run on, as taskset or a container's CPU set
  // leaves them: one, then two (as on a small CI machine).
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t fewer;
  CPU_ZERO(&fewer);
  int allowed = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && allowed < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &saved)) continue;
    CPU_SET(cpu, &fewer);
    ++allowed;
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    EXPECT_EQ(default_jobs(), allowed);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  // Jobs 0 runs with them, to the same bytes.
  const std::string input = mixed_rows(3000);
  const BatchRun defaults = run_with(input, {}, 0);
  expect_same(run_with(input, {}, 1), defaults);
  if (default_jobs() > 1) {
    expect_rows_on_threads(defaults.outcome.threads, default_jobs());
  } else {
    expect_threads_started(defaults.outcome.threads, 1);
  }
}

}  // namespace
