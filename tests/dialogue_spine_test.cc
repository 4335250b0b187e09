// End-to-end runs of the dialogue with standard input and output redirected:
// every byte the program writes, every diagnostic, every exit status.
//
// Redirected, the console writer keeps its records and line ends, but a line
// end owed by a statement's last record is written only with the next record
// or at the end of the run (reads leave it pending). So standard output is the
// shown records joined by CR LF, with one CR LF more from the end of the run,
// and the run's first record, a lone blank, shows as " ".
//
// An accepted site shows its characteristic prompts and its report; the
// answers are always those of `accepted` below, so each region's report is
// the same but for the identifier in its heading.

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
  reported,  // entry and report of an accepted region (see `site`)
  another,   // another-site question (222)
  improper,  // " Improper response." (233) and the question again
};

struct Step {
  Shown kind;
  int region = 0;  // reported: the region whose `accepted` answers were typed
  std::string id;  // reported: what the heading shows of the site identifier
  Step(Shown shown) : kind(shown) {}
  Step(int site_region, std::string site_id) : kind(Shown::reported), region(site_region), id(std::move(site_id)) {}
};

// The prompts and the report of a site of `region` answered by `accepted`.
Step site(int region, std::string id = "s") { return Step(region, std::move(id)); }

std::vector<std::string> records_of(const Step& step) {
  switch (step.kind) {
    case Shown::start: return banner_records(true);
    case Shown::again: return banner_records(false);
    case Shown::region: return {kRegionPrompt};
    case Shown::invalid: return {"", "", kInvalidRegion, "", "", kRegionPrompt};
    case Shown::reported: {
      std::vector<std::string> records;
      for (const Asked& asked : asked_in_region(step.region)) records.push_back(asked.prompt);
      // Worked out by hand: region 1 at 100, 10, 55 (P 0.362): Q(7,2) 0.91,
      // 0.21409, 3.8681, Q(7,10) 0; region 2 at 100, 10, 60: 17.915, 5.0920,
      // 59.410 and 15.707, 4.3886, 52.989; region 3 at 100, 10: 9.1852,
      // 3.3506, 23.280 and 4.7219, 0.98377, 19.796.
      RowTexts q72, q710;
      switch (step.region) {
        case 1: q72 = {"0.9", "0.2", "3.9"}, q710 = {"0.0", "0.0", "0.0"}; break;
        case 2: q72 = {"17.9", "5.1", "59.4"}, q710 = {"15.7", "4.4", "53.0"}; break;
        default: q72 = {"9.2", "3.4", "23.3"}, q710 = {"4.7", "1.0", "19.8"}; break;
      }
      const std::vector<std::string> report = report_records(heading_shown(step.id, step.region), q72, q710);
      records.insert(records.end(), report.begin(), report.end());
      return records;
    }
    case Shown::another: return another_site_records();
    case Shown::improper: return {"", "", kImproperResponse, "", "", "", kAnotherSite};
  }
  return {};
}

void expect_screen(const std::string& out, const std::vector<Step>& steps) {
  std::vector<std::string> records;
  for (const Step& step : steps) {
    const std::vector<std::string> more = records_of(step);
    records.insert(records.end(), more.begin(), more.end());
  }
  EXPECT_EQ(out, joined(records) + kCrLf);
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
    if (c == '\n')
      text += "\\n";
    else if (c == '\r')
      text += "\\r";
    else if (c == '\t')
      text += "\\t";
    else
      text += c;
  }
  return "input \"" + text + "\"";
}

struct Case {
  std::string typed;        // all of standard input
  std::vector<Step> shown;  // what standard output shows
  std::string err = "";     // all of standard error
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
      {"q", {start}},                        // last line without LF
      {"q\r\n", {start}},                    // CR before LF dropped
      {q_and_31_blanks + "xyz\n", {start}},  // only 32 characters count
  });
}

TEST(DialogueSpine, SiteIdentifiersThatDoNotQuit) {
  expect_runs({
      {"quit\n99\n", {start, region}},
      {" q\n99\n", {start, region}},
      {"q1\n99\n", {start, region}},
      {"Q.\n99\n", {start, region}},
      {"q\t\n99\n", {start, region}},                             // a tab is no blank
      {"q" + std::string(30, ' ') + "x\n99\n", {start, region}},  // x is the 32nd
      {"q\r \n99\n", {start, region}},                            // a CR not before LF is kept
      {"'q', /*\n99\n", {start, region}},
      {"KL-7\n99\n", {start, region}},
      {"\n99\n", {start, region}},  // "<no site id given>", not shown yet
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
      {"s\n0\n" + accepted("2", 2) + "\n", {start, region, invalid, site(2), another}},
  });
}

TEST(DialogueSpine, AcceptedRegions) {
  expect_runs({
      {"s\n" + accepted("1", 1) + "\n", {start, region, site(1), another}},
      {"s\n" + accepted("2", 2) + "\n", {start, region, site(2), another}},
      {"s\n" + accepted("3", 3) + "\n", {start, region, site(3), another}},
      {"s\n" + accepted("+2", 2) + "\n", {start, region, site(2), another}},
      {"s\n" + accepted("02", 2) + "\n", {start, region, site(2), another}},
      {"s\n" + accepted("  2  ", 2) + "\n", {start, region, site(2), another}},
      {"s\n" + accepted("\t3\t", 3) + "\n", {start, region, site(3), another}},
      {"s\n" + accepted("2,", 2) + "\n", {start, region, site(2), another}},
      {"s\n" + accepted("2/", 2) + "\n", {start, region, site(2), another}},
      // The rest of the line is dropped: it does not answer the next prompt.
      {"s\n" + accepted("2 7", 2) + "\n", {start, region, site(2), another}},
      {"s\n" + accepted("2,7", 2) + "\n", {start, region, site(2), another}},
      {"s\n" + accepted("3 yes", 3) + "\n", {start, region, site(3), another}},
      {"s\n" + accepted("3*2", 2) + "\n", {start, region, site(2), another}},
      {"s\n" + accepted("1*3", 3) + "\n", {start, region, site(3), another}},
  });
}

TEST(DialogueSpine, EmptyLinesAtRegionPromptAreSkipped) {
  expect_runs({
      {"s\n\n" + accepted("2", 2) + "\n", {start, region, site(2), another}},
      {"s\n\n\n  \n\t\n \t \n" + accepted("1", 1) + "\n", {start, region, site(1), another}},
      {"s\r\n\r\n\r\n3\r\n100\r\n10\r\n\r\n", {start, region, site(3), another}},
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
       {start, region, site(2), another, again, region, site(2, "t"), another}},
      {"s\n" + accepted("3", 3) + "y\n\n" + accepted("/", 3) + "\n",
       {start, region, site(3), another, again, region, site(3, "<no site id given>"), another}},
  });
}

TEST(DialogueSpine, QuitAtAnotherSiteQuestion) {
  const std::string first = "s\n" + accepted("3", 3);
  expect_runs({
      {first + "\n", {start, region, site(3), another}},
      {first + "q\n", {start, region, site(3), another}},
      {first + "Q\n", {start, region, site(3), another}},
      {first + "   \n", {start, region, site(3), another}},
      {first + "  \n", {start, region, site(3), another}},
      {first + "q  whatever\n", {start, region, site(3), another}},
      {first + "\r\n", {start, region, site(3), another}},
      {first + "q", {start, region, site(3), another}},
  });
}

TEST(DialogueSpine, AnotherSiteStartsTheWholeBannerAgain) {
  const std::string first = "s\n" + accepted("3", 3);
  expect_runs({
      {first + "y\nq\n", {start, region, site(3), another, again}},
      {first + "Y\nq\n", {start, region, site(3), another, again}},
      {first + "yes\nq\n", {start, region, site(3), another, again}},
      {first + "YES\nq\n", {start, region, site(3), another, again}},
      {first + "yes please\nq\n", {start, region, site(3), another, again}},
      {first + "y  n\nq\n", {start, region, site(3), another, again}},
      {first + "y\r\nQ\r\n", {start, region, site(3), another, again}},
      {"s\n" + accepted("1", 1) + "y\nt\n" + accepted("2", 2) + "yes\nu\n99\n",
       {start, region, site(1), another, again, region, site(2, "t"), another, again, region}},
  });
}

TEST(DialogueSpine, ImproperResponsesAskAgain) {
  const std::string first = "s\n" + accepted("3", 3);
  expect_runs({
      {first + "Yes\n\n", {start, region, site(3), another, improper}},
      {first + "YEs\n\n", {start, region, site(3), another, improper}},
      {first + "no\n\n", {start, region, site(3), another, improper}},
      {first + " y\n\n", {start, region, site(3), another, improper}},
      {first + "n\n\n", {start, region, site(3), another, improper}},
      {first + "yep\n\n", {start, region, site(3), another, improper}},
      {first + "ye\n\n", {start, region, site(3), another, improper}},
      {first + "y\t\n\n", {start, region, site(3), another, improper}},
      {first + "qq\n\n", {start, region, site(3), another, improper}},
      {first + "no\nn\ny\nq\n", {start, region, site(3), another, improper, improper, again}},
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
      {first, {start, region, site(3), another}, endfile_at(224), 12},
      {"s\n3\n100\n10", {start, region, site(3), another}, endfile_at(224), 12},
      {first + "no\n", {start, region, site(3), another, improper}, endfile_at(224), 12},
      {first + "y\n", {start, region, site(3), another, again}, endfile_at(36), 12},
      {first + "yes", {start, region, site(3), another, again}, endfile_at(36), 12},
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
  const std::string quoted = diagnostic({"A LIST-DIRECTED input data item for a non-character list item is a "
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
    return diagnostic(
        {"Integer(kind=1), integer(kind=2) or integer(kind=4) number (" + value + ")is out of range (unit= 5)."}, 47);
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
  for (StdoutKind kind : {StdoutKind::dev_full, StdoutKind::closed, StdoutKind::broken_pipe}) {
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
