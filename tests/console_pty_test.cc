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
// 222 after the report: the report's last line end is owed, then the three
// empty records are each ended by their new-record items, and the question
// starts with nothing owed, so its blank control character is a CR.
const std::string kAnotherOnTerminal = "\r\n\r\n\r\n\r\n\r" + kAnotherSite + kCrLf;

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

// The characteristic prompts are not looked at here, only that each one's
// line is ended before its read.
TerminalStep characteristic(const char* typed) { return {kCrLf, typed, false}; }

TEST(ConsoleOnTerminal, LineDiscipline) {
  const std::vector<Case> cases = {
      {"a whole site and a plain end",
       std::nullopt,
       true,
       {{kBannerOnTerminal, "KL-7\n"},
        {kRegionOnTerminal, "5\n"},
        {kInvalidOnTerminal, "3\n"},
        characteristic("100\n"),
        characteristic("10\n"),
        {kAnotherOnTerminal, "y\n", false},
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
    ASSERT_EQ(run.before_step.size(), c.steps.size());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // The program is waiting for this answer: what it wrote since the last
      // one, the prompt's line end included, is on the terminal, and no more.
      const std::string& seen = run.before_step[i];
      const std::string& want = c.steps[i].shown;
      if (c.steps[i].exact) {
        EXPECT_EQ(seen, want) << "before answer " << i + 1;
      } else {
        // The line before is the prompt's or the report's last row, not empty.
        ASSERT_GT(seen.size(), want.size()) << "before answer " << i + 1;
        EXPECT_EQ(seen.substr(seen.size() - want.size()), want) << "before answer " << i + 1;
        EXPECT_NE(seen[seen.size() - want.size() - 1], '\n') << "before answer " << i + 1;
      }
    }
    EXPECT_EQ(run.after_steps, c.shown_at_end);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.status);
  }
}

}  // namespace
}  // namespace q7est_test
