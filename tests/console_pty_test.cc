// The dialogue on a real terminal (a pseudo-terminal in raw mode, so every
// byte read from it is a byte the program wrote).
//
// With standard input and output both the terminal, a read first ends the
// prompt's open line, so the answer is typed on the line below; the next
// record then starts with no line end owed, and its blank carriage control
// becomes a lone CR. A record of length 0 in that position writes nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "run_program.h"

namespace q7est_test {
namespace {

// 20 is a blank record with nothing owed: CR. Then the banner as redirected,
// and the site prompt's line end, written before the read.
const std::string kBannerOnTerminal = "\r" + joined(banner_records(false)) + kCrLf;
const std::string kRegionOnTerminal = "\r" + kRegionPrompt + kCrLf;
// 53 is a blank record after a read: CR; 54 to 56 and 44 follow owed ends.
const std::string kInvalidOnTerminal =
    "\r" + joined({"", "", kInvalidRegion, "", "", kRegionPrompt}) + kCrLf;
// 222: three empty records (each ended by its new-record item, none owed
// before it), then the question, whose blank control character is a CR.
const std::string kAnotherOnTerminal = "\r\n\r\n\r\n\r" + kAnotherSite + kCrLf;

const std::string kBadX = bad_character('x', 0, "x");

struct Case {
  const char* what;
  std::optional<std::string> stdin_file;  // standard input a file, not typed
  bool stderr_on_terminal;
  std::vector<TerminalStep> steps;
  std::string shown_at_end;  // after the last step's answer
  std::string err;           // standard error, when a pipe
  int status;
};

TEST(ConsoleOnTerminal, LineDiscipline) {
  const std::vector<Case> cases = {
      {"a whole site and a plain end",
       std::nullopt,
       true,
       {{kBannerOnTerminal, "KL-7\n"},
        {kRegionOnTerminal, "5\n"},
        {kInvalidOnTerminal, "2\n"},
        {kAnotherOnTerminal, "y\n"},
        {kBannerOnTerminal, "q\n"}},
       "",  // the plain end writes nothing more
       "",
       0},
      {"a diagnostic after the prompt's line was ended by the read",
       std::nullopt,
       true,
       {{kBannerOnTerminal, "KL-7\n"}, {kRegionOnTerminal, "x\n"}},
       kBadX,
       "",
       4},
      {"standard error a pipe",
       std::nullopt,
       false,
       {{kBannerOnTerminal, "KL-7\n"}, {kRegionOnTerminal, "x\n"}},
       "",
       kBadX,
       4},
      // Input from a file: reads do not end the pending line, so the next
      // record ends it, and the diagnostic ends it before its first line.
      {"input from a file, diagnostic on the terminal",
       "KL-7\nx\n",
       true,
       {},
       kBannerOnTerminal + kRegionPrompt + kCrLf + kBadX,
       "",
       4},
      {"input from a file, standard error a pipe",
       "KL-7\nx\n",
       false,
       {},
       kBannerOnTerminal + kRegionPrompt + kCrLf,  // from the end of the run
       kBadX,
       4},
      {"input from a file, plain end",
       "q\n",
       true,
       {},
       "\r" + joined(banner_records(false)) + kCrLf,  // from the end of the run
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalRun run = run_on_terminal(c.steps, c.stderr_on_terminal,
                                      c.stdin_file ? &*c.stdin_file : nullptr);
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    std::string expected;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      expected += c.steps[i].shown_before;
      // The program is waiting for this answer: all it wrote so far,
      // the prompt's line end included, is on the terminal, and no more.
      ASSERT_LT(i, run.seen_at_step.size());
      EXPECT_EQ(run.seen_at_step[i], expected) << "before answer " << i + 1;
    }
    expected += c.shown_at_end;
    EXPECT_EQ(run.shown, expected);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.status);
  }
}

}  // namespace
}  // namespace q7est_test
