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
#include <utility>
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
const std::string kInvalidOnTerminal = "\r" + joined({"", "", kInvalidRegion, "", "", kRegionPrompt}) + kCrLf;
// 222 after the report: the report's last line end is owed, then the three
// empty records are each ended by their new-record items, and the question
// starts with nothing owed, so its blank control character is a CR.
const std::string kAnotherOnTerminal = "\r\n\r\n\r\n\r\n\r" + kAnotherSite + kCrLf;

const std::string kBadX = bad_character('x', 0, "x");

// A region 3 site on the terminal, each string what is shown before the
// next answer. Every read ends its prompt's line, so the record after it
// starts with the CR of its carriage control.
const std::string kAreaAsked = "\r Enter drainage area, in square miles\r\n";
const std::string kSlopeAsked = "\r Enter slope, in feet per mile\r\n";
// 126 (empty), 127 (the one-blank range message), 130 (empty), 122 again.
const std::string kSlopeRefused =
    "\r" +
    joined({"", " Value out of range: Check applicable ranges in table 3, p.16 of the report.", "",
            " Enter slope, in feet per mile"}) +
    kCrLf;
// The report of site KL-7, region 3, area 100, slope 10: Q(7,2) 9.185
// (3.351 to 23.28), Q(7,10) 4.722 (0.9838 to 19.80), one decimal each in
// fields of 15. From 173 (an empty record after the read: CR) to 214; the
// title lines and the heading are each ended by their new-record item; the
// table's second line follows a record so ended, so its control is a CR.
std::string report_on_terminal() {
  const std::string heading = banner_shown(19, "Estimate of low flows for KL-7 in region  3");
  const std::string head1 =
      "Flow Char." + std::string(8, ' ') + "Estimated" + std::string(6, ' ') + "90 Percent Prediction Interval";
  const std::string head2 = std::string(18, ' ') + "Value" + std::string(10, ' ') + "Lower limit   Upper limit";
  auto field = [](const std::string& digits) { return std::string(15 - digits.size(), ' ') + digits; };
  std::string shown = "\r" + kCrLf + kCrLf;  // 173, 181, 182
  for (const auto& [column, text] :
       std::vector<std::pair<int, std::string>>{{25, "Regionalized Regression Analysis"},
                                                {14, "of Low-Flow Characteristics on Selected Carrowmey Streams"},
                                                {40, "By"},
                                                {25, "Carrowmey Low-Flow Study Team"}}) {
    shown += kCrLf + banner_shown(column, text) + kCrLf;  // 183 to 186
  }
  shown += kCrLf + kCrLf;                                                    // 187, 188
  shown += kCrLf + heading + kCrLf + kCrLf;                                  // 207
  shown += kCrLf;                                                            // 208
  shown += kCrLf + head1 + kCrLf + "\r" + head2 + kCrLf;                     // 212
  shown += kCrLf + "Q(7,2) " + field("9.2") + field("3.4") + field("23.3");  // 213
  shown += kCrLf + "Q(7,10)" + field("4.7") + field("1.0") + field("19.8");  // 214
  return shown;
}

// Up to the refused slope's second prompt.
std::vector<TerminalStep> site_with_refused_slope(const char* last_slope) {
  return {{kBannerOnTerminal, "KL-7\n"},
          {kRegionOnTerminal, "3\n"},
          {kAreaAsked, "100\n"},
          {kSlopeAsked, "3.7\n"},
          {kSlopeRefused, last_slope}};
}

std::vector<TerminalStep> whole_site_and_quit() {
  std::vector<TerminalStep> steps = site_with_refused_slope("10\n");
  steps.push_back({report_on_terminal() + kAnotherOnTerminal, "\n"});
  return steps;
}

const std::string kBadSlope = diagnostic({"Invalid decimal character a was detected (unit= 5).",
                                          "(the relative position causing an error in a record = 0 )", "abc", "?"},
                                         124);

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
      {"region 3, a refused slope, the report and the plain quit", std::nullopt, true, whole_site_and_quit(), "", "",
       0},
      {"the same with standard error a pipe", std::nullopt, false, whole_site_and_quit(), "", "", 0},
      {"a refused slope, then a malformed one", std::nullopt, true, site_with_refused_slope("abc\n"), kBadSlope, "", 4},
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
    TerminalRun run = run_on_terminal(c.steps, c.stderr_on_terminal, c.stdin_file ? &*c.stdin_file : nullptr);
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
