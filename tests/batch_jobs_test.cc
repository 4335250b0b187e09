// `q7est batch` on one thread and on several (-j N, --jobs N, and the
// default, one per core), run as a child process: the same standard
// output, standard error and exit status for every number of threads, on
// an input that mixes every kind of row, from a file and through a pipe,
// when the run finishes and when a file error stops it in the middle; and
// in the process, that each way of choosing the threads runs the rows on
// that many.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batch/chunked_run.h"
#include "batch/mixed_rows_test_support.h"
#include "cli/command_line.h"
#include "run_program.h"
#include "usage_line.h"

namespace {

using q7est_test::mixed_rows;

// 14 records: 12 rows (8 estimated, 9 extrapolating), 1 skipped.
constexpr long records = 28'000;

struct Input {
  std::string bytes;
  bool piped = false;  // standard input a pipe the test feeds, else a file
};

q7est_test::RunResult run_batch(const Input& input, std::vector<std::string> args,
                                q7est_test::StderrKind stderr_kind = q7est_test::StderrKind::file) {
  q7est_test::ProgramSetup setup;
  setup.stdin_kind = input.piped ? q7est_test::StdinKind::pipe : q7est_test::StdinKind::file;
  setup.stderr_kind = stderr_kind;
  args.insert(args.begin(), "batch");
  setup.args = args;
  setup.seconds_allowed = 120;
  q7est_test::RunResult run = q7est_test::run_program_with(input.bytes, setup);
  EXPECT_FALSE(run.timed_out);
  return run;
}

// The ways of choosing the threads beside -j 1.
const std::vector<std::vector<std::string>> job_choices = {{"-j", "2"}, {"--jobs", "3"}, {"--jobs=8"}, {}};

// Runs with -j 1 and every other choice; all must agree. Returns the -j 1 run.
q7est_test::RunResult expect_same_for_every_job_count(
    const Input& input, const std::vector<std::string>& args,
    q7est_test::StderrKind stderr_kind = q7est_test::StderrKind::file) {
  std::vector<std::string> one_args = args;
  one_args.insert(one_args.end(), {"-j", "1"});
  const q7est_test::RunResult one = run_batch(input, one_args, stderr_kind);
  for (const std::vector<std::string>& jobs : job_choices) {
    std::vector<std::string> many_args = args;
    many_args.insert(many_args.end(), jobs.begin(), jobs.end());
    SCOPED_TRACE(testing::PrintToString(many_args));
    const q7est_test::RunResult many = run_batch(input, many_args, stderr_kind);
    EXPECT_TRUE(many.exited);
    EXPECT_EQ(many.exit_status, one.exit_status);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.out.size(), one.out.size());
    EXPECT_TRUE(many.out == one.out);  // (not printed: megabytes)
  }
  return one;
}

std::string summary(bool extrapolate) {
  const long rows = records / 14 * 12;
  const long estimated = records / 14 * (extrapolate ? 9 : 8);
  return "q7est: " + std::to_string(rows) + " rows read, " + std::to_string(estimated) + " estimated, " +
         std::to_string(rows - estimated) + " refused, " + std::to_string(records / 14) + " empty rows skipped\n";
}

TEST(BatchJobs, SameOutputForEveryJobCount) {
  const std::string bytes = mixed_rows(records);
  for (const bool piped : {false, true}) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{},
                                                    {"--format", "jsonl"},
                                                    {"--extrapolate"},
                                                    {"--format", "jsonl", "--extrapolate"}}) {
      SCOPED_TRACE(testing::PrintToString(options) + (piped ? " through a pipe" : " from a file"));
      const q7est_test::RunResult one = expect_same_for_every_job_count({bytes, piped}, options);
      EXPECT_EQ(one.exit_status, 0);
      EXPECT_EQ(one.err, "");
      // One line per row, and the header line for CSV.
      const bool csv = options.empty() || options[0] != "--format";
      EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'),
                records / 14 * 12 + (csv ? 1 : 0) + (csv ? 2 * records / 14 : 0));  // CSV keeps the quoted line feeds
    }
  }
}

TEST(BatchJobs, TheSummaryOnATerminal) {
  const std::string bytes = mixed_rows(records);
  for (const bool extrapolate : {false, true}) {
    const std::vector<std::string> options =
        extrapolate ? std::vector<std::string>{"--extrapolate"} : std::vector<std::string>{};
    const q7est_test::RunResult one =
        expect_same_for_every_job_count({bytes, false}, options, q7est_test::StderrKind::terminal);
    EXPECT_EQ(one.exit_status, 0);
    EXPECT_EQ(one.err, summary(extrapolate));
  }
}

TEST(BatchJobs, AFileErrorInTheMiddle) {
  const std::string before = mixed_rows(records);
  const long line = static_cast<long>(std::count(before.begin(), before.end(), '\n')) + 1;
  const std::string after = mixed_rows(records).substr(std::strlen(q7est_test::mixed_header) + 1);
  const std::string bytes = before + "\"KL-7\"x,3,100,10,,,,,\n" + after;
  const std::string message = ": text after a closing quote (a double quote inside a quoted field is written twice)\n";
  // What the rows before the error make, alone.
  const q7est_test::RunResult whole = run_batch({before, false}, {"-j", "1"});
  ASSERT_EQ(whole.exit_status, 0);
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "through a pipe" : "from a file");
    const q7est_test::RunResult one = expect_same_for_every_job_count({bytes, piped}, {});
    EXPECT_EQ(one.exit_status, 1);
    EXPECT_EQ(one.err, "q7est: (standard input):" + std::to_string(line) + message);
    EXPECT_TRUE(one.out == whole.out);
  }
}

TEST(BatchJobs, EachChoiceRunsTheRowsOnItsThreads) {
  // The command line read as `q7est batch` reads it, and the batch run in
  // memory with what it asks for: its threads are the ones started, and the
  // rows went through them. (The child processes above show only that the
  // bytes are the same.)
  struct Case {
    std::vector<const char*> words;
    int threads;  // 0: one per core
  };
  const std::vector<Case> cases = {
      {{"-j", "1"}, 1}, {{"-j", "2"}, 2}, {{"--jobs", "3"}, 3}, {{"--jobs=8"}, 8}, {{}, 0}};
  const std::string input = mixed_rows(3000);  // some 140 KB: several chunks
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.words.begin(), c.words.end())));
    std::vector<const char*> argv{"q7est", "batch"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    argv.push_back("-");
    argv.push_back(nullptr);
    const command_request request = read_command_line(static_cast<int>(argv.size() - 1), argv.data());
    ASSERT_EQ(request.what, command_request::action::batch) << request.message;
    const q7est_test::batch_run_result run = q7est_test::run_in_memory(input, request.options, request.options.jobs);
    ASSERT_EQ(run.outcome.stop, batch_stop::finished);
    const int threads = c.threads > 0 ? c.threads : default_jobs();
    if (threads > 1) {
      q7est_test::expect_rows_on_threads(run.outcome.threads, threads);
    } else {
      q7est_test::expect_threads_started(run.outcome.threads, 1);
    }
  }
}

TEST(BatchJobs, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-j", "0"}, "batch: -j: \"0\" is not a number of threads from 1 to 256"},
      {{"--jobs", "257"}, "batch: --jobs: \"257\" is not a number of threads from 1 to 256"},
      {{"-j", "x"}, "batch: -j: \"x\" is not a number of threads from 1 to 256"},
      {{"-j=-2"}, "batch: -j: \"-2\" is not a number of threads from 1 to 256"},
      {{"--jobs"}, "batch: --jobs: a value is missing"},
      {{"-j", "2", "--jobs", "2"}, "batch: --jobs: given twice"},
      {{"-j4"}, "batch: -j4: unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const q7est_test::RunResult run = run_batch({mixed_rows(20), false}, c.args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "q7est: " + c.message + "\n" + batch_usage_line);
  }
}

}  // namespace
