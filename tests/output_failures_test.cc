// Standard output or input failing at chosen points of a dialogue: every
// failure ends the run with the one diagnostic 22, naming the statement
// whose bytes could not be written (or the read that failed), and exit
// status 12; the program is never killed by a signal.
//
// Redirected output is handed on in blocks: before the program waits for
// input, when its buffer is full, and at the end of the run. So a device that
// fails from its first byte shows the failure at the banner's first
// statement whatever is typed, and a pipe whose reader leaves while the
// program waits shows it at the first statement written after the answer.
// A file on a disk that fills up takes the bytes that fit, so its failure
// falls in the middle of a line, at the statement that wrote that line.

#include <gtest/gtest.h>

#include "console/memory_console.h"
#include "dialogue/dialogue.h"

#include <string>
#include <vector>

#include "expected_screen.h"
#include "run_program.h"

namespace q7est_test {
namespace {

enum class Failing {
  dev_full,         // standard output /dev/full
  closed,           // descriptor 1 not open
  reader_gone,      // a pipe whose reader left before the run
  reader_leaves,    // a pipe whose reader leaves once `at` is shown
  file_fills,       // a file that cannot grow past the second byte of `at`
  input_directory,  // standard input a directory
  input_closed,     // descriptor 0 not open
};

struct Point {
  const char* what;
  Failing failing;
  std::string typed;       // standard input (before the point, when there is one)
  std::string at;          // where the failure comes
  std::string then_typed;  // typed after the reader left
  int statement;           // the statement the diagnostic names
};

// A region 3 site up to its report, and the question that follows it.
const std::string kSite = "KL-7\n3\n100\n10\n";

const std::string kFwrite = "An I/O error was detected (C library=fwrite, unit= 6).";
const std::string kFgets = "An I/O error was detected (C library=fgets, unit= 5).";

// What a redirected run shows when its read at the site prompt fails: the
// banner and the prompt, whose line the end of the run ends.
std::string shown_until_site_read() { return joined(banner_records(true)) + kCrLf; }

TEST(OutputFailures, EachPointEndsTheRunWithOneDiagnostic) {
  const std::vector<Point> points = {
      // Nothing can be written at all: the first write is the banner's.
      {"/dev/full, quitting at once", Failing::dev_full, "q\n", "", "", 20},
      {"/dev/full, a whole site", Failing::dev_full, kSite + "\n", "", "", 20},
      {"/dev/full, then a malformed answer", Failing::dev_full, "KL-7\nx\n", "", "", 20},
      {"/dev/full, then end of input", Failing::dev_full, "", "", "", 20},
      {"closed, a whole site", Failing::closed, kSite + "\n", "", "", 20},
      {"closed, then a malformed answer", Failing::closed, "KL-7\n1e39\n", "", "", 20},
      {"reader gone before the run, a whole site", Failing::reader_gone, kSite + "y\nq\n", "", "", 20},

      // The reader leaves while the program waits for the answer to a prompt.
      {"reader leaves at the site prompt", Failing::reader_leaves, "", "(q or Q to quit)", "KL-7\n", 44},
      {"reader leaves at the region prompt, region 7", Failing::reader_leaves, "KL-7\n", "(1,2,3, or 99 to quit)",
       "7\n", 53},
      {"reader leaves at the area prompt, an area refused", Failing::reader_leaves, "KL-7\n3\n", "in square miles",
       "1000\n", 114},
      {"reader leaves at the area prompt, the area taken", Failing::reader_leaves, "KL-7\n3\n", "in square miles",
       "100\n", 122},
      {"reader leaves at the slope prompt, before the report", Failing::reader_leaves, "KL-7\n3\n100\n",
       "in feet per mile", "10\n", 173},
      {"reader leaves at the another-site question, yes", Failing::reader_leaves, kSite, "(<cr> = quit)", "y\n", 20},
      {"reader leaves at the another-site question, no", Failing::reader_leaves, kSite, "(<cr> = quit)", "no\n", 233},

      // The disk fills up two bytes into the line of `at`.
      {"disk full in the banner's title", Failing::file_fills, kSite + "\n", "Regionalized", "", 23},
      {"disk full in the banner's last line", Failing::file_fills, kSite + "\n", "7-day 10-year flow", "", 30},
      {"disk full in the site prompt", Failing::file_fills, kSite + "\n", "Enter site id", "", 34},
      {"disk full in the region prompt", Failing::file_fills, kSite + "\n", "Enter region", "", 44},
      {"disk full in the slope prompt", Failing::file_fills, kSite + "\n", "Enter slope", "", 122},
      {"disk full in the range message", Failing::file_fills, "KL-7\n3\n1000\n100\n10\n\n", "Value out of range", "",
       115},
      {"disk full in the report's heading", Failing::file_fills, kSite + "\n", "Estimate of low flows", "", 207},
      {"disk full in the report's table head", Failing::file_fills, kSite + "\n", "Flow Char.", "", 212},
      {"disk full in the report's Q(7,2) row", Failing::file_fills, kSite + "\n", "Q(7,2)", "", 213},
      {"disk full in the report's Q(7,10) row", Failing::file_fills, kSite + "\n", "Q(7,10)", "", 214},
      {"disk full in the another-site question", Failing::file_fills, kSite + "\n", "Do you have", "", 222},
      {"disk full in the improper-response message", Failing::file_fills, kSite + "no\n\n", "Improper", "", 233},

      // Standard input fails instead of ending.
      {"standard input a directory", Failing::input_directory, "", "", "", 36},
      {"standard input closed", Failing::input_closed, "", "", "", 36},
  };
  for (const Point& point : points) {
    SCOPED_TRACE(point.what);
    const bool reading = point.failing == Failing::input_directory || point.failing == Failing::input_closed;
    const std::string want_err = diagnostic({reading ? kFgets : kFwrite}, point.statement);

    RunResult run;
    switch (point.failing) {
      case Failing::dev_full: run = run_program(point.typed, StdoutKind::dev_full); break;
      case Failing::closed: run = run_program(point.typed, StdoutKind::closed); break;
      case Failing::reader_gone: run = run_program(point.typed, StdoutKind::broken_pipe); break;
      case Failing::input_directory:
      case Failing::input_closed: {
        ProgramSetup setup;
        setup.stdin_kind = point.failing == Failing::input_directory ? StdinKind::directory : StdinKind::closed;
        run = run_program_with(point.typed, setup);
        EXPECT_EQ(run.out, shown_until_site_read());
        break;
      }
      case Failing::file_fills: {
        // Where the text stands in the output of the same answers on a file
        // that can grow.
        const RunResult whole = run_program(point.typed);
        const size_t found = whole.out.find(point.at);
        ASSERT_NE(found, std::string::npos);
        ProgramSetup setup;
        setup.output_limit = static_cast<long>(found + 2);
        run = run_program_with(point.typed, setup);
        EXPECT_EQ(run.out, whole.out.substr(0, found + 2)) << "the bytes that fitted";
        break;
      }
      case Failing::reader_leaves: {
        PipedDialogue dialogue;
        dialogue.typed = point.typed;
        dialogue.wait_for = point.at;
        dialogue.then = AtTheWait::reader_leaves;
        dialogue.then_typed = point.then_typed;
        const PipedRun piped = run_piped(dialogue);
        EXPECT_TRUE(piped.waited) << "never shown: " << point.at;
        run.err = piped.err;
        run.exited = piped.exited;
        run.exit_status = piped.exit_status;
        run.signal = piped.signal;
        run.timed_out = piped.timed_out;
        break;
      }
    }
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    EXPECT_EQ(run.err, want_err);
    EXPECT_EQ(run.exit_status, 12);
  }
}

}  // namespace
}  // namespace q7est_test

// A read that fails (not end of input) in the middle of a dialogue names the
// read's statement, here the region prompt's.
TEST(InputFailure, ReadErrorAtTheRegionPrompt) {
  memory_streams console("KL-7\n");
  console.input.fail_at_end();
  try {
    run_dialogue(console.streams(), throw_run_ended);
  } catch (const run_ended& end) {
    EXPECT_EQ(end.status, 12);
  }
  EXPECT_EQ(console.error.bytes,
            "An I/O error was detected (C library=fgets, unit= 5).\r\n"
            " Error occurs at or near line 47 of _MAIN__   \r\n");
}
