// End-to-end runs of the dialogue with standard input and output redirected:
// every byte the program writes, every diagnostic, every exit status.
//
// Redirected, the console writer keeps its records and line ends, but a line
// end owed by a statement's last record is written only with the next record
// or at the end of the run (reads leave it pending). So standard output is the
// shown records joined by CR LF, with one CR LF more from the end of the run,
// and the run's first record, a lone blank, shows as " ".
//
// The characteristic entry and the report of an accepted site are not looked
// at here: their bytes stand between the region prompt and the another-site
// question, and the answers below only have to get through them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "run_program.h"

namespace q7est_test {
namespace {

// What the dialogue shows, in steps; each step ends with the prompt whose
// answer comes next.
enum class Shown {
  start,     // banner and site prompt, first site (statements 20-34)
  again,     // banner and site prompt, a later site
  region,    // region prompt (44)
  invalid,   // invalid-region message (53-56) and the region prompt again
  site,      // entry and report of an accepted region: any bytes
  another,   // another-site question (222)
  improper,  // " Improper response." (233) and the question again
};

std::vector<std::string> records_of(Shown step) {
  switch (step) {
    case Shown::start: return banner_records(true);
    case Shown::again: return banner_records(false);
    case Shown::region: return {kRegionPrompt};
    case Shown::invalid: return {"", "", kInvalidRegion, "", "", kRegionPrompt};
    case Shown::site: return {};
    case Shown::another: return {"", "", "", kAnotherSite};
    case Shown::improper: return {"", "", kImproperResponse, "", "", "", kAnotherSite};
  }
  return {};
}

// Standard output of a redirected run that showed `steps` and then ended, cut
// at each `site`: the bytes before the first cut, and the bytes that follow
// each cut. A cut starts with the line end of the region prompt and ends with
// the report's last record, whose line end comes before the next record.
std::vector<std::string> screen_pieces(const std::vector<Shown>& steps) {
  std::vector<std::string> pieces;
  std::vector<std::string> records;
  for (Shown step : steps) {
    if (step == Shown::site) {
      pieces.push_back((pieces.empty() ? "" : kCrLf) + joined(records));
      records.clear();
      continue;
    }
    for (std::string& record : records_of(step)) records.push_back(std::move(record));
  }
  pieces.push_back((pieces.empty() ? "" : kCrLf) + joined(records) + kCrLf);
  return pieces;
}

void expect_screen(const std::string& out, const std::vector<Shown>& steps) {
  const std::vector<std::string> pieces = screen_pieces(steps);
  if (pieces.size() == 1) {
    EXPECT_EQ(out, pieces[0]);
    return;
  }
  ASSERT_EQ(out.substr(0, pieces[0].size()), pieces[0]);
  size_t at = pieces[0].size();
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Each site's bytes begin by ending the region prompt's line.
    ASSERT_EQ(out.substr(at, 2), kCrLf) << "site " << i;
    size_t found = i + 1 < pieces.size() ? out.find(pieces[i], at)
                                         : out.size() - std::min(out.size(), pieces[i].size());
    ASSERT_NE(found, std::string::npos) << "after site " << i << ":\n" << pieces[i];
    ASSERT_GE(found, at + 2);
    ASSERT_EQ(out.substr(found, pieces[i].size()), pieces[i]) << "after site " << i;
    // The report ends with its Q(7,10) row, never with an empty line, so no
    // empty record of the next statement can hide in the site's bytes.
    EXPECT_NE(out[found - 1], '\n') << "after site " << i;
    at = found + pieces[i].size();
  }
}

// The region answer and then characteristics inside every range of that
// region (area, slope and, for regions 1 and 2, the precipitation index).
std::string accepted(const std::string& region_line, int region) {
  switch (region) {
    case 1: return region_line + "\n100\n10\n55\n";
    case 2: return region_line + "\n100\n10\n60\n";
    default: return region_line + "\n100\n10\n";
  }
}

// The input made readable in a failure message.
std::string printable(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\n') text += "\\n";
    else if (c == '\r') text += "\\r";
    else if (c == '\t') text += "\\t";
    else text += c;
  }
  return "input \"" + text + "\"";
}

struct Case {
  std::string typed;         // all of standard input
  std::vector<Shown> shown;  // what standard output shows
  std::string err = "";      // all of standard error
  int status = 0;
};

void expect_runs(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.typed));
    RunResult run = run_program(c.typed);
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    expect_screen(run.out, c.shown);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.status);
  }
}

using enum Shown;

TEST(DialogueSpine, FirstBytesOfARedirectedRun) {
  RunResult run = run_program("q\n");
  ASSERT_TRUE(run.exited);
  ASSERT_GE(run.out.size(), 7u);
  // Record 20 is a lone blank with no line end owed before it: written as is.
  EXPECT_EQ(run.out.substr(0, 7), " \r\n\r\n\r\n");
  const std::string last = kCrLf + kSitePrompt + kCrLf;
  ASSERT_GE(run.out.size(), last.size());
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
}

TEST(DialogueSpine, QuitAtSitePrompt) {
  const std::string q_and_31_blanks = "q" + std::string(31, ' ');
  expect_runs({
      {"q\n", {start}},
      {"Q\n", {start}},
      {"q   \n", {start}},
      {"Q" + std::string(40, ' ') + "\n", {start}},
      {"q", {start}},                               // last line without LF
      {"q\r\n", {start}},                           // CR before LF dropped
      {q_and_31_blanks + "xyz\n", {start}},         // only 32 characters count
  });
}

TEST(DialogueSpine, SiteIdentifiersThatDoNotQuit) {
  expect_runs({
      {"quit\n99\n", {start, region}},
      {" q\n99\n", {start, region}},
      {"q1\n99\n", {start, region}},
      {"Q.\n99\n", {start, region}},
      {"q\t\n99\n", {start, region}},                       // a tab is no blank
      {"q" + std::string(30, ' ') + "x\n99\n", {start, region}},  // x is the 32nd
      {"q\r \n99\n", {start, region}},   // a CR not before LF is kept
      {"'q', /*\n99\n", {start, region}},
      {"KL-7\n99\n", {start, region}},
      {"\n99\n", {start, region}},       // "<no site id given>", not shown yet
      {"    \n99\n", {start, region}},
      {std::string(40, 'S') + "\n99\n", {start, region}},
  });
}

TEST(DialogueSpine, QuitAtRegionPrompt) {
  expect_runs({
      {"s\n99\n", {start, region}},
      {"s\n+99\n", {start, region}},
      {"s\n0099\n", {start, region}},
      {"s\n  99  \n", {start, region}},
      {"s\n99,5\n", {start, region}},
      {"s\n99/\n", {start, region}},
      {"s\n1*99\n", {start, region}},
      {"s\n99", {start, region}},
      {"s\r\n99\r\n", {start, region}},
  });
}

TEST(DialogueSpine, InvalidRegionsAskAgain) {
  expect_runs({
      {"s\n0\n99\n", {start, region, invalid}},
      {"s\n-3\n99\n", {start, region, invalid}},
      {"s\n4\n99\n", {start, region, invalid}},
      {"s\n50\n99\n", {start, region, invalid}},
      {"s\n98\n99\n", {start, region, invalid}},
      {"s\n100\n99\n", {start, region, invalid}},
      {"s\n999\n99\n", {start, region, invalid}},
      {"s\n2147483647\n99\n", {start, region, invalid}},
      {"s\n-2147483648\n99\n", {start, region, invalid}},
      {"s\n--3\n99\n", {start, region, invalid}},
      {"s\n0-3\n99\n", {start, region, invalid}},
      {"s\n-\n99\n", {start, region, invalid}},
      {"s\n+\n99\n", {start, region, invalid}},
      {"s\n1*5\n99\n", {start, region, invalid}},
      {"s\n0\n4\n-1\n99\n", {start, region, invalid, invalid, invalid}},
      {"s\n0\n" + accepted("2", 2) + "\n", {start, region, invalid, site, another}},
  });
}

TEST(DialogueSpine, AcceptedRegions) {
  expect_runs({
      {"s\n" + accepted("1", 1) + "\n", {start, region, site, another}},
      {"s\n" + accepted("2", 2) + "\n", {start, region, site, another}},
      {"s\n" + accepted("3", 3) + "\n", {start, region, site, another}},
      {"s\n" + accepted("+2", 2) + "\n", {start, region, site, another}},
      {"s\n" + accepted("02", 2) + "\n", {start, region, site, another}},
      {"s\n" + accepted("  2  ", 2) + "\n", {start, region, site, another}},
      {"s\n" + accepted("\t3\t", 3) + "\n", {start, region, site, another}},
      {"s\n" + accepted("2,", 2) + "\n", {start, region, site, another}},
      {"s\n" + accepted("2/", 2) + "\n", {start, region, site, another}},
      // The rest of the line is dropped: it does not answer the next prompt.
      {"s\n" + accepted("2 7", 2) + "\n", {start, region, site, another}},
      {"s\n" + accepted("2,7", 2) + "\n", {start, region, site, another}},
      {"s\n" + accepted("3 yes", 3) + "\n", {start, region, site, another}},
      {"s\n" + accepted("3*2", 2) + "\n", {start, region, site, another}},
      {"s\n" + accepted("1*3", 3) + "\n", {start, region, site, another}},
  });
}

TEST(DialogueSpine, EmptyLinesAtRegionPromptAreSkipped) {
  expect_runs({
      {"s\n\n" + accepted("2", 2) + "\n", {start, region, site, another}},
      {"s\n\n\n  \n\t\n \t \n" + accepted("1", 1) + "\n", {start, region, site, another}},
      {"s\r\n\r\n\r\n3\r\n100\r\n10\r\n\r\n", {start, region, site, another}},
      {"s\n\n\n99\n", {start, region}},
  });
}

TEST(DialogueSpine, NullValuesLeaveRegionUnchanged) {
  // At the first site the region is still 0.
  expect_runs({
      {"s\n,\n99\n", {start, region, invalid}},
      {"s\n/\n99\n", {start, region, invalid}},
      {"s\n3*\n99\n", {start, region, invalid}},
      {"s\n, 5\n99\n", {start, region, invalid}},
      {"s\n ,5\n99\n", {start, region, invalid}},
      {"s\n3* 5\n99\n", {start, region, invalid}},
      {"s\n3*,5\n99\n", {start, region, invalid}},
      {"s\n3*/\n99\n", {start, region, invalid}},
      {"s\n/2\n99\n", {start, region, invalid}},
      // At a later site the earlier region is taken again, without a message.
      {"s\n" + accepted("2", 2) + "y\nt\n" + accepted(",", 2) + "\n",
       {start, region, site, another, again, region, site, another}},
      {"s\n" + accepted("3", 3) + "y\n\n" + accepted("/", 3) + "\n",
       {start, region, site, another, again, region, site, another}},
  });
}

TEST(DialogueSpine, QuitAtAnotherSiteQuestion) {
  const std::string first = "s\n" + accepted("3", 3);
  expect_runs({
      {first + "\n", {start, region, site, another}},
      {first + "q\n", {start, region, site, another}},
      {first + "Q\n", {start, region, site, another}},
      {first + "   \n", {start, region, site, another}},
      {first + "  \n", {start, region, site, another}},
      {first + "q  whatever\n", {start, region, site, another}},
      {first + "\r\n", {start, region, site, another}},
      {first + "q", {start, region, site, another}},
  });
}

TEST(DialogueSpine, AnotherSiteStartsTheWholeBannerAgain) {
  const std::string first = "s\n" + accepted("3", 3);
  expect_runs({
      {first + "y\nq\n", {start, region, site, another, again}},
      {first + "Y\nq\n", {start, region, site, another, again}},
      {first + "yes\nq\n", {start, region, site, another, again}},
      {first + "YES\nq\n", {start, region, site, another, again}},
      {first + "yes please\nq\n", {start, region, site, another, again}},
      {first + "y  n\nq\n", {start, region, site, another, again}},
      {first + "y\r\nQ\r\n", {start, region, site, another, again}},
      {"s\n" + accepted("1", 1) + "y\nt\n" + accepted("2", 2) + "yes\nu\n99\n",
       {start, region, site, another, again, region, site, another, again, region}},
  });
}

TEST(DialogueSpine, ImproperResponsesAskAgain) {
  const std::string first = "s\n" + accepted("3", 3);
  expect_runs({
      {first + "Yes\n\n", {start, region, site, another, improper}},
      {first + "YEs\n\n", {start, region, site, another, improper}},
      {first + "no\n\n", {start, region, site, another, improper}},
      {first + " y\n\n", {start, region, site, another, improper}},
      {first + "n\n\n", {start, region, site, another, improper}},
      {first + "yep\n\n", {start, region, site, another, improper}},
      {first + "ye\n\n", {start, region, site, another, improper}},
      {first + "y\t\n\n", {start, region, site, another, improper}},
      {first + "qq\n\n", {start, region, site, another, improper}},
      {first + "no\nn\ny\nq\n", {start, region, site, another, improper, improper, again}},
  });
}

TEST(DialogueSpine, EndOfInputAtEachPrompt) {
  const std::string first = "s\n" + accepted("3", 3);
  expect_runs({
      {"", {start}, endfile_at(36), 12},
      {"s\n", {start, region}, endfile_at(47), 12},
      {"s", {start, region}, endfile_at(47), 12},
      {"s\n\n\n", {start, region}, endfile_at(47), 12},
      {"s\n0\n", {start, region, invalid}, endfile_at(47), 12},
      {"s\n,\n", {start, region, invalid}, endfile_at(47), 12},
      {first, {start, region, site, another}, endfile_at(224), 12},
      {"s\n3\n100\n10", {start, region, site, another}, endfile_at(224), 12},
      {first + "no\n", {start, region, site, another, improper}, endfile_at(224), 12},
      {first + "y\n", {start, region, site, another, again}, endfile_at(36), 12},
      {first + "yes", {start, region, site, another, again}, endfile_at(36), 12},
  });
}

TEST(DialogueSpine, MalformedNumberAtRegionPrompt) {
  // 173: message, position, the line as read, "?" under the character.
  expect_runs({
      {"s\n2.0\n", {start, region}, bad_character('.', 1, "2.0"), 4},
      {"s\n2.0\r\n", {start, region}, bad_character('.', 1, "2.0"), 4},
      {"s\n2.\n", {start, region}, bad_character('.', 1, "2."), 4},
      {"s\n2e1\n", {start, region}, bad_character('e', 1, "2e1"), 4},
      {"s\ntwo\n", {start, region}, bad_character('t', 0, "two"), 4},
      {"s\nabc\n", {start, region}, bad_character('a', 0, "abc"), 4},
      {"s\nx\n", {start, region}, bad_character('x', 0, "x"), 4},
      {"s\nX", {start, region}, bad_character('X', 0, "X"), 4},
      {"s\n  2.0\n", {start, region}, bad_character('.', 3, "  2.0"), 4},
      {"s\n\t2.5\n", {start, region}, bad_character('.', 2, "\t2.5"), 4},
      {"s\n1-2\n", {start, region}, bad_character('-', 1, "1-2"), 4},
      {"s\n0x1\n", {start, region}, bad_character('x', 1, "0x1"), 4},
      {"s\na*5\n", {start, region}, bad_character('a', 0, "a*5"), 4},
      {"s\n3*x\n", {start, region}, bad_character('x', 2, "3*x"), 4},
      {"s\n2*3*4\n", {start, region}, bad_character('*', 3, "2*3*4"), 4},
      {"s\n\n  \n2.0\n", {start, region}, bad_character('.', 1, "2.0"), 4},
      {"s\n0\nzz\n", {start, region, invalid}, bad_character('z', 0, "zz"), 4},
  });
}

TEST(DialogueSpine, ValueKindsThatAreNotNumbers) {
  const std::string quoted = diagnostic(
      {"A LIST-DIRECTED input data item for a non-character list item is a "
       "character constant (unit= 5)."},
      47);
  auto complex = [](const std::string& line) {
    return diagnostic({"An invalid complex constant was detected in LIST-DIRECTED "
                       "or NAMELIST input data (unit= 5).",
                       line},
                      47);
  };
  auto repeat = [](const std::string& line) {
    return diagnostic({"The invalid REPEAT count was detected in LIST-DIRECTED or "
                       "NAMELIST input data (unit= 5).",
                       line},
                      47);
  };
  expect_runs({
      {"s\n'5'\n", {start, region}, quoted, 4},
      {"s\n\"5\"\n", {start, region}, quoted, 4},
      {"s\n  '5'\n", {start, region}, quoted, 4},
      {"s\n3*'5'\n", {start, region}, quoted, 4},
      {"s\n(1,2)\n", {start, region}, complex("(1,2)"), 8},
      {"s\n (1,2)\r\n", {start, region}, complex(" (1,2)"), 8},
      {"s\n2*(1,2)\n", {start, region}, complex("2*(1,2)"), 8},
      {"s\n*5\n", {start, region}, repeat("*5"), 8},
      {"s\n *5 \n", {start, region}, repeat(" *5 "), 8},
      {"s\n0*5\n", {start, region}, repeat("0*5"), 8},
      {"s\n-1*5\n", {start, region}, repeat("-1*5"), 8},
  });
}

TEST(DialogueSpine, RegionOutOfIntegerRange) {
  auto out_of_range = [](const std::string& value) {
    return diagnostic({"Integer(kind=1), integer(kind=2) or integer(kind=4) number (" +
                       value + ")is out of range (unit= 5)."},
                      47);
  };
  expect_runs({
      {"s\n99999999999\n", {start, region}, out_of_range("99999999999"), 8},
      {"s\n2147483648\n", {start, region}, out_of_range("2147483648"), 8},
      {"s\n+2147483648\n", {start, region}, out_of_range("+2147483648"), 8},
      {"s\n-2147483649\n", {start, region}, out_of_range("-2147483649"), 8},
      {"s\n0002147483648 1\n", {start, region}, out_of_range("0002147483648"), 8},
  });
}

// A failed write to standard output ends the run at the first statement.
TEST(DialogueSpine, StandardOutputThatCannotBeWritten) {
  for (StdoutKind kind : {StdoutKind::dev_full, StdoutKind::closed,
                          StdoutKind::broken_pipe}) {
    SCOPED_TRACE(static_cast<int>(kind));
    RunResult run = run_program("q\n", kind);
    ASSERT_FALSE(run.timed_out);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    EXPECT_EQ(run.err, kFwriteFailedAt20);
    EXPECT_EQ(run.exit_status, 12);
  }
}

}  // namespace
}  // namespace q7est_test
