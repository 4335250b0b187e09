// The built q7est's gage command run as a child process: the report and the
// machine rows of a record whose statistics are known by hand, the errors
// of a malformed record with their exit statuses, and --sites with a bad
// record refusing its own row only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "usage_line.h"
#include "scratch_dir.h"

namespace {

using q7est_test::Scratch;

// Runs the gage command with `args` after it and returns the child's output, error text and exit
// status. The child works in the scratch directory, so tests name files by bare names, and the
// messages they compare word for word hold no temporary path.
q7est_test::RunResult run(const Scratch& scratch, std::vector<std::string> args,
                          q7est_test::StdoutKind out = q7est_test::StdoutKind::captured) {
  q7est_test::ProgramSetup setup;
  setup.args = std::move(args);
  // The command name has to be the first argument; putting it in here lets a test list just what
  // follows it, so an empty `args` is the bare command.
  setup.args.insert(setup.args.begin(), "gage");
  setup.directory = scratch.path();
  setup.stdout_kind = out;
  return q7est_test::run_program_with("", setup);
}

// A climatic-year record 2000-04-01 .. 2010-03-31 (ten years), 100 cubic
// feet per second but for one week a year at the year's chosen minimum:
// 10^(1 + d) for d = −0.45, −0.35, ..., 0.45 in turn, so that the log10
// minima have mean 1, sd √(0.825/9) and skew 0. Hand figures (numpy,
// scipy.stats.norm, the limits 10**(1 + stats.nct.ppf(0.05 | 0.95, 9,
// K*np.sqrt(10))/np.sqrt(10)*sd)): Q(7,2) 10 (6.6756 to 14.980), Q(7,10)
// 4.0925 (1.9369 to 6.0892); by the approximation, 6.7477 to 14.820 and
// 1.9830 to 6.1572.
// A climatic-year record from 2000-04-01, one year per low: 100 cubic feet
// per second but for the week of days 150 .. 156 of each year, at its low;
// the days of `empty` (day indices from 2000-04-01) listed without a flow.
std::string record_of(const std::vector<double>& lows, const std::vector<int>& empty = {}) {
  std::string text = "date,flow\n";
  int y = 2000;
  int m = 4;
  int d = 1;
  // Gives a month's length with the plain every-fourth-year leap rule, which agrees with the
  // calendar for 1901 to 2099. Records here start in 2000 and run twenty years at most, so the
  // century exception is not met.
  const auto month_days = [](int year, int month) {
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && year % 4 == 0 ? 29 : n[month - 1];
  };
  // Counts days over the whole record and is not reset at a new year, because `empty` gives its
  // days from 2000-04-01. The inner `i` starts again at 0 each year and places the low week.
  int index = 0;
  for (std::size_t year = 0; year < lows.size(); ++year) {
    // The length is settled before the day loop because `y` moves on inside it, at the turn of
    // December. For lows[3] the year starts with y = 2003, 2004 is divisible by 4, and the year
    // has 366 days; ten years give 3650 + 2 = 3652 days.
    const int length = (y + 1) % 4 == 0 ? 366 : 365;  // the year ending y + 1 holds its February
    for (int i = 0; i < length; ++i, ++index) {
      char line[64];
      // Seven days in a row, exactly one averaging window: the window that ends on day 156 holds
      // nothing but the low, so its mean is the low itself. A window shifted by a day takes in a
      // 100 and, for a low under 100, has a higher mean.
      const bool in_low_week = i >= 150 && i < 157;
      // Tested before the low week, so a day listed in `empty` loses its flow even inside that
      // week. The row is still written, with nothing after the comma: the day is listed without a
      // flow, not left out of the record.
      if (std::find(empty.begin(), empty.end(), index) != empty.end()) {
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,\n", y, m, d);
      } else if (in_low_week) {
        // Seventeen significant digits are enough for a double to be read back as the same value,
        // so the minima the program computes rest on the very numbers in `lows`.
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,%.17g\n", y, m, d, lows[year]);
      } else {
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,100\n", y, m, d);
      }
      text += line;
      // The date moves forward by hand: past the month's last day it goes to the 1st, and past
      // December to January of the next year. After the last day of a climatic year, `y` is thus
      // already the starting year of the next one.
      if (++d > month_days(y, m)) {
        d = 1;
        if (++m > 12) {
          m = 1;
          ++y;
        }
      }
    }
  }
  return text;
}

// 10^(1 + d) for d = −0.45, −0.35, ..., 0.45 in turn.
std::vector<double> symmetric_lows() {
  // The exponents run from 0.55 to 1.45 in steps of 0.1, so the lows go from 3.55 to 28.2. They
  // lie evenly about 1, which gives the zero skew, and stay below the 100 of the other days, so
  // the low week sets each year's minimum.
  std::vector<double> lows;
  for (int year = 0; year < 10; ++year) lows.push_back(std::pow(10.0, 1 + (-0.45 + 0.1 * year)));
  return lows;
}

// The ten-year record shared by most tests below. Its report is known in full, so a test can
// change one thing and compare the rest with the same expected text.
std::string symmetric_record() { return record_of(symmetric_lows()); }

// The symmetric record's report from its minima table on.
std::string symmetric_minima_table() {
  std::string want =
      "\n"
      "Annual 7-day minima, cubic feet per second\n"
      "    Year     Minimum   Ending on\n";
  // The low week is days 150 .. 156 of each year, from 04-01: 08-29 .. 09-04
  // (08-28 .. 09-03 in a year that holds a leap day before it: none does).
  const char* minima[] = {"3.55", "4.47", "5.62", "7.08", "8.91", "11.2", "14.1", "17.8", "22.4", "28.2"};
  // A year is named by the calendar year it ends in, while its low week falls in the year before:
  // for i = 0 the row is 2001 with a window ending 2000-09-04.
  for (int i = 0; i < 10; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "    %d%12s   %d-09-04\n", 2001 + i, minima[i], 2000 + i);
    want += line;
  }
  return want;
}

// The end of the report, from the fit to its last warning, kept apart from the minima table
// because given minima print a different table but the same fit. The figures check by hand: at
// zero skew K for 0.1 is the normal quantile -1.2816, and 10^(1 - 1.2816 * 0.3028) is 4.09. The
// short-record warning belongs to it because ten years are fewer than 20.
const std::string symmetric_fit =
    "\n"
    "Log-Pearson type III by moments of the log10 of 10 nonzero minima\n"
    "  mean 1.0000, standard deviation 0.3028, skew 0.0000\n"
    "\n"
    "Q(7,2), nonexceedance probability 0.5\n"
    "  at-site     10.0 cfs, 90% confidence limits 6.68 to 15.0 (K 0.0000)\n"
    "\n"
    "Q(7,10), nonexceedance probability 0.1\n"
    "  at-site     4.09 cfs, 90% confidence limits 1.94 to 6.09 (K -1.2816)\n"
    "\n"
    "Warning: short record: 10 years counted, fewer than 20; the skew and the statistics rest on few years (see "
    "the confidence limits)\n";

// Splits a CSV line, its quoted fields unquoted.
std::vector<std::string> cells(const std::string& line) {
  // One empty cell exists from the start and each separating comma adds another, so a trailing
  // comma yields a last empty cell, and an empty line yields one cell rather than none.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A doubled quote inside a quoted field stands for one quote, and has to be tested before the
    // plain quote below, which would end the field. The text a,"b,""c""" gives the two cells a and
    // b,"c".
    if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      // Reached for a comma outside quotes. Inside quotes a comma falls through to the last branch
      // and stays in the text, as the notes and statuses with commas need.
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Compares the complete report, so a change to any line, blank or rounding shows here. The second
// run differs by --limits alone, and the expected text is the first one with its two limit pairs
// exchanged.
TEST(GageCommand, ReportOfARecordKnownByHand) {
  Scratch scratch;
  scratch.write("flows.csv", symmetric_record());
  const q7est_test::RunResult got = run(scratch, {"flows.csv"});
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  const std::string want =
      "Gaged site: flows.csv\n"
      "Record: 2000-04-01 to 2010-03-31, 3652 days, 0 without a flow\n"
      "Years from 04-01, named by the calendar year in which they end: 2001 to 2010\n"
      "  10 counted, 0 of them with a zero minimum; 0 left out\n" +
      symmetric_minima_table() + symmetric_fit;
  EXPECT_EQ(got.out, want);

  // The limits of the approximation, said so.
  const q7est_test::RunResult near = run(scratch, {"flows.csv", "--limits", "approximate"});
  EXPECT_EQ(near.err, "");
  EXPECT_EQ(near.exit_status, 0);
  // Built from the exact report to show that nothing but the limits and their mark may differ. The
  // estimates and K values stay; if a pair were not found, replace would throw and the test would
  // fail.
  std::string approximate = want;
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"6.68 to 15.0 (K", "6.75 to 14.8 (approximate) (K"},
        {"1.94 to 6.09 (K", "1.98 to 6.16 (approximate) (K"}}) {
    // The searched text reaches to the opening bracket of K, so the mark goes in between the
    // limits and K.
    approximate.replace(approximate.find(from), from.size(), to);
  }
  EXPECT_EQ(near.out, approximate);
}

// Day 400 is day 35 of the second year, well before its low week, so the minimum of 2002 stays
// 4.47 and the whole fit is the same as without the gap. What changes is the record line, the
// allowance, the mark and the footnote.
TEST(GageCommand, AYearCountedWithMissingDaysIsMarked) {
  // Day 400 from 2000-04-01 (2001-05-05, in the year 2002) listed without
  // a flow, outside the low week: counted with --allow-missing 1, marked.
  Scratch scratch;
  scratch.write("flows.csv", record_of(symmetric_lows(), {400}));
  const q7est_test::RunResult got = run(scratch, {"flows.csv", "--allow-missing", "1"});
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  std::string table = symmetric_minima_table();
  const std::string plain = "    2002        4.47   2001-09-04\n";
  // The star takes one of the three blanks after the minimum, so the date keeps its column.
  table.replace(table.find(plain), plain.size(), "    2002        4.47*  2001-09-04   1 day without a flow\n");
  // The footnote follows the last row of the table, ahead of the fit that is appended to it in the
  // comparison.
  table += "    * counted with days without a flow: its minimum may be too high\n";
  EXPECT_EQ(got.out,
            "Gaged site: flows.csv\n"
            "Record: 2000-04-01 to 2010-03-31, 3652 days, 1 without a flow (1 listed, 0 not listed)\n"
            "Years from 04-01, named by the calendar year in which they end: 2001 to 2010\n"
            "  10 counted, 0 of them with a zero minimum; 0 left out (up to 1 days without a flow allowed)\n" +
                table + symmetric_fit);
  // The machine row carries the same gap as a count and as a year:days pair, 2002:1. The searched
  // text runs over neighbouring keys, so their order is checked along with their values.
  const q7est_test::RunResult row = run(scratch, {"flows.csv", "--allow-missing", "1", "--format", "jsonl"});
  EXPECT_EQ(row.exit_status, 0);
  EXPECT_NE(row.out.find("\"missing_days\":1,\"provisional_days\":0,\"estimated_days\":0,\"ice_days\":0,"
                         "\"counted_with_missing\":\"2002:1\",\"mean\":"),
            std::string::npos)
      << row.out;
}

// The fit leaves zeros out and accounts for them by p0, the share of zero years. With p0 = 2/12 =
// 0.167, a nonexceedance probability of 0.1 falls within the zeros, so the statistic is 0 itself
// and has no limits to report.
TEST(GageCommand, AZeroStatisticHasNoLimits) {
  // The ten years and two dry ones: p0 = 1/6 is at least 1/10, Q(7,10) is 0.
  std::vector<double> lows = symmetric_lows();
  // The two dry years go after the ten, so the nonzero lows remain the symmetric ones and the
  // count rises to 12.
  lows.push_back(0.0);
  lows.push_back(0.0);
  Scratch scratch;
  scratch.write("flows.csv", record_of(lows));
  // One text used for both machine formats: JSON ends with it as the last key, and CSV quotes it
  // because it holds commas. Reasons are joined by semicolons, the zero first and the short record
  // after it.
  const std::string note =
      "Q(7,10) is 0: 2 of 12 years have a zero minimum, p0 0.167 is at least 1/T = 0.1, and a zero has no "
      "confidence limits; short record: 12 years counted, fewer than 20; the skew and the statistics rest on few "
      "years (see the confidence limits)";
  // The missing limits are null in JSON and empty cells in CSV, while the estimate is a plain 0 in
  // both. A reader can therefore tell a zero flow from a value that does not exist.
  const q7est_test::RunResult jsonl = run(scratch, {"flows.csv", "--format", "jsonl"});
  EXPECT_EQ(jsonl.exit_status, 0);
  EXPECT_NE(jsonl.out.find("\"q7_10\":0,\"q7_10_lo\":null,\"q7_10_hi\":null,"), std::string::npos) << jsonl.out;
  EXPECT_NE(jsonl.out.find("\"note\":\"" + note + "\"}"), std::string::npos) << jsonl.out;
  const q7est_test::RunResult csv = run(scratch, {"flows.csv", "--format", "csv"});
  const std::size_t end = csv.out.find('\n');
  const std::vector<std::string> names = cells(csv.out.substr(0, end));
  // Takes the one data row: the length leaves out the header with its newline (end + 1 characters)
  // and the final newline, hence size - end - 2.
  const std::vector<std::string> values = cells(csv.out.substr(end + 1, csv.out.size() - end - 2));
  // Has to stop the test when the counts differ, since the loop uses an index of `names` to read
  // `values`.
  ASSERT_EQ(names.size(), values.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "q7_10") {
      EXPECT_EQ(values[i], "0");
    } else if (names[i] == "q7_10_lo" || names[i] == "q7_10_hi") {
      EXPECT_EQ(values[i], "") << names[i];
    } else if (names[i] == "note") {
      EXPECT_EQ(values[i], note);
    }
  }
  // The report says the same in words. The line for the statistic replaces the one with limits and
  // K.
  const q7est_test::RunResult report = run(scratch, {"flows.csv"});
  EXPECT_NE(report.out.find("  at-site     0 cfs: 1/T is at most p0, no confidence limits\n"), std::string::npos)
      << report.out;
}

TEST(GageCommand, WindowsWithinTheYear) {
  // The ten years with the low weeks of 2003 and 2004 at 200 (no lows of
  // their own) and the last three days of 2003 (2003-03-29 .. 03-31) at 1.
  // By default the windows ending 2003-04-01 .. 04-04 still hold those three
  // days: one drought sets both years, (3·1 + 4·100)/7 = 57.6, 2003's on
  // 03-31 and 2004's on 04-01 (the earliest of the tie). Within the year,
  // 2004's windows hold none of them: 100, first on 2003-04-07.
  std::vector<double> lows = symmetric_lows();
  // Index 0 is the year 2001, so indices 2 and 3 are 2003 and 2004. At 200 their August and
  // September weeks lie above the ordinary 100, which leaves the three days at the end of March as
  // the one thing that can lower either year.
  lows[2] = lows[3] = 200.0;
  std::string text = record_of(lows);
  for (const char* day : {"2003-03-29", "2003-03-30", "2003-03-31"}) {
    const std::string line = std::string(day) + ",100\n";
    // The searched line includes its flow and newline, so the flow is exchanged along with the
    // date. These March days are outside the low week and were written as 100.
    text.replace(text.find(line), line.size(), std::string(day) + ",1\n");
  }
  Scratch scratch;
  scratch.write("flows.csv", text);
  const q7est_test::RunResult rolling = run(scratch, {"flows.csv"});
  const q7est_test::RunResult within = run(scratch, {"flows.csv", "--window", "within-year"});
  EXPECT_EQ(rolling.exit_status, 0);
  EXPECT_EQ(within.exit_status, 0);
  // Both rows are searched as one text, which also checks that they stand next to each other. The
  // tie for 2004 goes to the first of its windows: the one ending 04-01 holds the three low days
  // and so do the next three.
  EXPECT_NE(rolling.out.find("    2003        57.6   2003-03-31\n    2004        57.6   2003-04-01\n"),
            std::string::npos)
      << rolling.out;
  // The extra heading line belongs to the setting that differs from the default, so the default
  // run must not show it.
  EXPECT_EQ(rolling.out.find("windows kept inside"), std::string::npos);
  EXPECT_NE(within.out.find("  7-day windows kept inside their year\n"), std::string::npos) << within.out;
  // The window for 2003 is unchanged, as 03-25 to 03-31 lies wholly inside that year. For 2004 the
  // first full window is 04-01 to 04-07, so no minimum can end before 04-07.
  EXPECT_NE(within.out.find("    2003        57.6   2003-03-31\n    2004         100   2003-04-07\n"),
            std::string::npos)
      << within.out;
}

TEST(GageCommand, LowOutlierWarned) {
  // Twenty years of logs 1 + d, d = −0.95 .. 0.95, the first at 0.2
  // instead: threshold 0.228 (numpy; fit_warnings_test.cc).
  std::vector<double> lows;
  // Twenty years are just enough to avoid the short-record warning, so the even record can be
  // required to have no warning at all. The lows run from 1.12 to 89.1, still under the 100 of the
  // other days.
  for (int i = 0; i < 20; ++i) lows.push_back(std::pow(10.0, 1.0 + (-0.95 + 0.1 * i)));
  Scratch scratch;
  scratch.write("even.csv", record_of(lows));
  // Moves the first year alone, from 1.12 to 0.2. The low value counts in its own threshold: the
  // logs then have mean 0.9625 and standard deviation 0.673, and 10^(0.9625 - 2.385 * 0.673) is
  // 0.228, just above 0.2.
  lows[0] = 0.2;
  scratch.write("low.csv", record_of(lows));
  const q7est_test::RunResult even = run(scratch, {"even.csv"});
  EXPECT_EQ(even.exit_status, 0);
  EXPECT_EQ(even.out.find("Warning"), std::string::npos) << even.out;
  const q7est_test::RunResult low = run(scratch, {"low.csv"});
  EXPECT_EQ(low.exit_status, 0);
  const std::string warning =
      "\nWarning: a low outlier by the Grubbs-Beck test at the 10 percent level: 2001 (0.200 cfs) is below 0.228 "
      "cfs, 10^(mean - K_N*sd) with K_N 2.385 for 20 nonzero years; it sways the skew and the low tail: check that "
      "year's record\n";
  // Guards the subtraction below: with an output shorter than the warning, the unsigned difference
  // would wrap round and substr would throw instead of giving a readable failure.
  ASSERT_GE(low.out.size(), warning.size());
  // Compares the end of the output, so the outlier warning has to be the last thing printed, with
  // no other warning after it.
  EXPECT_EQ(low.out.substr(low.out.size() - warning.size()), warning);
}

// Feeds the same ten minima in by two routes, once as a daily record and once as a table of years.
// The fit and the machine figures must agree, which shows that a given minimum is treated just
// like one found in a record.
TEST(GageCommand, GivenMinimaFitAsTheRecordsOwn) {
  Scratch scratch;
  scratch.write("flows.csv", symmetric_record());
  // Each minimum the record's own 7-day mean, summed as the program sums it.
  std::string table = "# published annual 7-day minima\nYear\tMinimum\n";
  for (std::size_t i = 0; i < 10; ++i) {
    double sum = 0.0;
    // Seven additions and a division can differ from the low in the last bit. Repeating them gives
    // the value the program gets from the daily flows, and the machine rows are compared as text,
    // where even that bit might show.
    for (int day = 0; day < 7; ++day) sum += symmetric_lows()[i];
    char line[64];
    std::snprintf(line, sizeof line, "%zu\t%.17g\n", 2001 + i, sum / 7);
    table += line;
  }
  scratch.write("minima.tsv", table);
  const q7est_test::RunResult got = run(scratch, {"--minima", "minima.tsv"});
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  // No column for the date a window ended on: a table of yearly minima carries no days, so the
  // heading stops after the minimum.
  std::string minima =
      "\n"
      "Annual 7-day minima, cubic feet per second\n"
      "    Year     Minimum\n";
  const char* figures[] = {"3.55", "4.47", "5.62", "7.08", "8.91", "11.2", "14.1", "17.8", "22.4", "28.2"};
  for (int i = 0; i < 10; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "    %d%12s\n", 2001 + i, figures[i]);
    minima += line;
  }
  EXPECT_EQ(got.out,
            "Gaged site: minima.tsv\n"
            "Annual 7-day minima given: 2001 to 2010\n"
            "  10 counted, 0 of them with a zero minimum\n" +
                minima + symmetric_fit);
  // Every figure of the machine row as the record's, but its name and days.
  const q7est_test::RunResult from_record = run(scratch, {"flows.csv", "--format", "csv"});
  const q7est_test::RunResult given = run(scratch, {"--minima", "minima.tsv", "--format", "csv"});
  // Splits an output of one header and one data row into names and values, with the final newline
  // dropped before the split.
  const auto row_of = [](const std::string& out) {
    const std::size_t end = out.find('\n');
    return std::pair(cells(out.substr(0, end)), cells(out.substr(end + 1, out.size() - end - 2)));
  };
  const auto [names, record_values] = row_of(from_record.out);
  const auto [given_names, given_values] = row_of(given.out);
  // Equal headers come first, because the loop reads both value lists by the position of a name.
  ASSERT_EQ(names, given_names);
  ASSERT_EQ(record_values.size(), given_values.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "record") {
      EXPECT_EQ(given_values[i], "minima.tsv");
    } else if (names[i] == "missing_days" || names[i].ends_with("_days")) {
      // Days of a record: none for given minima.
      EXPECT_EQ(given_values[i], "") << names[i];
      // The two rows differ on purpose here: a record with no such days says 0, whereas given
      // minima leave the cell empty because there were no days to count.
      EXPECT_EQ(record_values[i], "0") << names[i];
    } else {
      // Compared as text and not within a tolerance, so the statistics, limits, years and note
      // must agree to the last printed digit.
      EXPECT_EQ(given_values[i], record_values[i]) << names[i];
    }
  }
}

TEST(GageCommand, GivenMinimaErrors) {
  struct Case {
    const char* table;
    const char* err;
  };
  // Years must rise strictly, which is why a repeated and an earlier year have separate messages,
  // both pointing back to the line they clash with. The table with q7 and q30 has two candidates
  // and is refused, unlike the two-column table at the end of the test.
  const Case cases[] = {
      {"year,minimum\n1991,1\n1991,2\n", "q7est: m.csv:3: column year: 1991 repeats the year of line 2\n"},
      {"year,minimum\n1992,1\n1991,2\n", "q7est: m.csv:3: column year: 1991 is before 1992 of line 2\n"},
      {"year,minimum\n19x1,1\n",
       "q7est: m.csv:2: column year: \"19x1\" is not a year (a whole number from 1 to 9999)\n"},
      {"year,minimum\n1991,Ice\n", "q7est: m.csv:2: column minimum: \"Ice\" is not a number\n"},
      {"year,minimum\n1991,-3\n", "q7est: m.csv:2: column minimum: -3 is negative\n"},
      {"year,minimum\n1991,\n", "q7est: m.csv:2: column minimum: the minimum is empty\n"},
      {"year,minimum\n1991,1,2\n", "q7est: m.csv:2: row has 3 fields, the header has 2\n"},
      {"year,q7,q30\n",
       "q7est: m.csv:1: the header lacks the column minimum; it has the columns \"year\", \"q7\", "
       "\"q30\"\n"},
      {"year,minimum\n", "q7est: m.csv: the table has no years\n"},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    scratch.write("m.csv", c.table);
    const q7est_test::RunResult got = run(scratch, {"--minima", "m.csv"});
    // Nothing may reach standard output before the table is known to be good, so a reader never
    // gets part of a result.
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.exit_status, 1);
  }
  // A two-column table: the other column is the minimum, whatever its name.
  Scratch scratch;
  // The zero is a valid minimum, in contrast to a negative or an empty one: it is among the 3
  // counted and is named as zero.
  scratch.write("m.csv", "year,Q7 (cfs)\n1991,0\n1992,4\n1993,5\n");
  const q7est_test::RunResult got = run(scratch, {"--minima", "m.csv", "--min-years", "3"});
  EXPECT_EQ(got.exit_status, 0) << got.err;
  EXPECT_NE(got.out.find("  3 counted, 1 of them with a zero minimum\n"), std::string::npos) << got.out;
}

TEST(GageCommand, MachineRowWeightedWithTheRegression) {
  Scratch scratch;
  scratch.write("flows.csv", symmetric_record());
  const q7est_test::RunResult got =
      run(scratch, {"flows.csv", "--format", "csv", "--region", "3", "--area", "100", "--slope", "10"});
  ASSERT_EQ(got.exit_status, 0) << got.err;
  const std::size_t end = got.out.find('\n');
  const std::vector<std::string> names = cells(got.out.substr(0, end));
  const std::vector<std::string> values = cells(got.out.substr(end + 1, got.out.size() - end - 2));
  ASSERT_EQ(names.size(), values.size());
  // Looks a cell up by its column name, so the test does not depend on the order of columns. An
  // unknown name is recorded as a failure and gives an empty string, on which std::stod throws.
  const auto value = [&](const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return values[i];
    }
    ADD_FAILURE() << name;
    return std::string();
  };
  EXPECT_EQ(value("record"), "flows.csv");
  EXPECT_EQ(value("years"), "10");
  EXPECT_NEAR(std::stod(value("q7_2")), 10.0, 1e-12);
  // The lower limit that the report rounds to 1.94, here with its full digits: the machine row
  // keeps the precision that the report drops.
  EXPECT_NEAR(std::stod(value("q7_10_lo")), 1.9368558385971395, 1e-12);
  // The batch's 32-bit regression figures, as `q7est batch` writes them.
  EXPECT_EQ(value("q7_2_reg"), "9.185227");
  // Compared as text because the regression's figures are 32-bit values written in short form; a
  // longer or differently rounded number would not be the same output.
  EXPECT_EQ(value("q7_10_reg_hi"), "19.79604");
  // Weighted: V_s = sd²/10 (skew 0, K 0) against S² of region 3's Q(7,2),
  // S = float(sqrt(0.046466116 + q)), q = 0.01343... (its trace): the
  // weighted log lies between 1 and log10(9.185227), nearer the record's.
  const double w = std::log10(std::stod(value("q7_2_w")));
  // Both bounds are strict. A weight that left out either the record (log 1) or the regression
  // (log10 of 9.185227, about 0.963) would put the result on or past one of them.
  EXPECT_GT(w, std::log10(9.185227));
  EXPECT_LT(w, 1.0);
  // Two separate statuses: the fit can succeed while the regression is refused, and the other way
  // round, so a reader has to check both.
  EXPECT_EQ(value("status"), "ok");
  EXPECT_EQ(value("regression_status"), "ok");
}

TEST(GageCommand, RecordErrors) {
  struct Case {
    const char* file;
    const char* err;
  };
  // One case per rule of the daily record: flows not negative, dates strictly rising and real, the
  // date column present, and at least one day. A repeated date and a step backwards each name the
  // earlier line.
  const Case cases[] = {
      {"date,flow\n2000-01-01,1\n2000-01-02,-3\n", "q7est: bad.csv:3: column flow: -3 is negative\n"},
      {"date,flow\n2000-01-01,1\n2000-01-01,2\n",
       "q7est: bad.csv:3: column date: 2000-01-01 repeats the date of line 2\n"},
      {"date,flow\n2000-01-02,1\n2000-01-01,2\n",
       "q7est: bad.csv:3: column date: 2000-01-01 is before 2000-01-02 of line 2\n"},
      {"date,flow\n2000-02-30,1\n", "q7est: bad.csv:2: column date: \"2000-02-30\" is not a date (YYYY-MM-DD)\n"},
      {"day,flow\n", "q7est: bad.csv:1: the header lacks the column date; it has the columns \"day\", \"flow\"\n"},
      {"date,flow\n", "q7est: bad.csv: the record has no days\n"},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    scratch.write("bad.csv", c.file);
    const q7est_test::RunResult got = run(scratch, {"bad.csv"});
    // An unreadable record given by itself fails the run with status 1 and no output, whereas in a
    // --sites table the same fault costs its own row.
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.exit_status, 1);
  }
  Scratch scratch;
  // A column named by --flow that the header lacks: the columns it has.
  scratch.write("q.csv", "date,q\n2000-01-01,1\n");
  // The message names the option as well as the column, because the name came from the command
  // line and not from the program's own list.
  const q7est_test::RunResult unnamed = run(scratch, {"q.csv", "--flow", "discharge"});
  EXPECT_EQ(unnamed.err,
            "q7est: q.csv:1: the header lacks the column discharge (flow, by --flow); it has the columns \"date\", "
            "\"q\"\n");
  EXPECT_EQ(unnamed.exit_status, 1);
  // The end of the message is the system's own text for a file that does not exist.
  const q7est_test::RunResult missing = run(scratch, {"none.csv"});
  EXPECT_EQ(missing.err, "q7est: none.csv: cannot open: No such file or directory\n");
  EXPECT_EQ(missing.exit_status, 1);
}

TEST(GageCommand, TooShortARecordIsRefusedInItsReport) {
  Scratch scratch;
  // A well-formed record with a single day. No climatic year is complete, so zero years have a
  // minimum to fit.
  scratch.write("short.csv", "date,flow\n2000-04-01,1\n");
  const q7est_test::RunResult got = run(scratch, {"short.csv", "--format", "jsonl"});
  // Too few years is a finding about a good file, not a failure to read it: the run succeeds, the
  // statistics are null and the status gives the reason.
  EXPECT_EQ(got.exit_status, 0);
  EXPECT_NE(got.out.find("\"q7_2\":null"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find("\"status\":\"only 0 years have a nonzero minimum; the fit needs 10\""), std::string::npos)
      << got.out;
}

TEST(GageCommand, UsageErrors) {
  const std::string& usage = gage_usage_line;
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // Values are checked exactly as typed: 1O0 has a letter O in it. The forms --days 7 and --days=8
  // count as the same option given twice, and --column=record=B splits at the first equals sign
  // for its value, leaving record=B.
  const Case cases[] = {
      {{}, "q7est: gage: FILE: missing: the daily record, --sites FILE or --minima FILE\n"},
      {{"a.csv", "--minima", "m.csv"}, "q7est: gage: --minima: give a record FILE or --minima, not both\n"},
      {{"--sites", "s.csv", "--minima", "m.csv"}, "q7est: gage: --minima: give --sites or --minima, not both\n"},
      {{"--minima", "m.csv", "--window", "within-year"},
       "q7est: gage: --window: reads a daily record; --minima takes the minima as given\n"},
      {{"--minima", "m.csv", "--flow", "q"},
       "q7est: gage: --flow: reads a daily record; --minima takes the minima as given\n"},
      {{"a.csv", "--limits", "exakt"}, "q7est: gage: --limits: \"exakt\" is not exact or approximate\n"},
      {{"a.csv", "--window", "calendar"}, "q7est: gage: --window: \"calendar\" is not rolling or within-year\n"},
      // The basin's characteristics are the command line's: a value that is
      // no number, or no region to estimate in, is its fault.
      {{"a.csv", "--region", "3", "--area", "1O0", "--slope", "10"}, "q7est: gage: --area: \"1O0\" is not a number\n"},
      {{"a.csv", "--region", "3", "--area", "100", "--slope", ""}, "q7est: gage: --slope: \"\" is not a number\n"},
      {{"a.csv", "--region", "4", "--area", "100", "--slope", "10"},
       "q7est: gage: --region: \"4\" is not a region: 1, 2 or 3\n"},
      {{"a.csv", "--area", "100", "--slope", "10"},
       "q7est: gage: --region: missing: the basin's region (1, 2 or 3), or --pct-region1..3 for a basin across "
       "regions\n"},
      {{"a.csv", "--pct-region1", "half", "--area", "100", "--slope", "10"},
       "q7est: gage: --pct-region1: \"half\" is not a number\n"},
      {{"a.csv", "--days", "0"}, "q7est: gage: --days: \"0\" is not a whole number from 1 to 366\n"},
      {{"a.csv", "--year-start", "02-29"},
       "q7est: gage: --year-start: \"02-29\" is not a day of every year (MM-DD, not 02-29)\n"},
      {{"a.csv", "--recurrence", "2,1"},
       "q7est: gage: --recurrence: \"1\" is not a recurrence interval (a number of years above 1)\n"},
      {{"a.csv", "--format", "xml"}, "q7est: gage: --format: \"xml\" is not report, csv or jsonl\n"},
      {{"a.csv", "b.csv"}, "q7est: gage: b.csv: unexpected argument (a.csv is the FILE)\n"},
      {{"a.csv", "--sites", "s.csv"}, "q7est: gage: --sites: give a record FILE or --sites, not both\n"},
      {{"a.csv", "--days"}, "q7est: gage: --days: a value is missing\n"},
      {{"a.csv", "--days", "7", "--days=8"}, "q7est: gage: --days: given twice\n"},
      {{"--sites", "s.csv", "--column", "gauge=FILE"},
       "q7est: gage: --column: \"gauge\" is not a column gage --sites reads: record, region, area, slope, precip, "
       "pct_region1, pct_region2, pct_region3, date_column, flow_column\n"},
      {{"--sites", "s.csv", "--column", "record=A", "--column=record=B"},
       "q7est: gage: --column: record is given twice\n"},
      {{"--sites", "s.csv", "--column", "area=record"},
       "q7est: gage: --column: record and area would both read the column record\n"},
      {{"a.csv", "--exclude-qualifiers", "e,A"},
       "q7est: gage: --exclude-qualifiers: \"A\" is not a qualifier: P, e or i\n"},
      {{"a.csv", "--exclude-qualifiers", ""},
       "q7est: gage: --exclude-qualifiers: \"\" is not a qualifier: P, e or i\n"},
      {{"a.csv", "--thousands", "."}, "q7est: gage: --thousands: \".\" is not a thousands separator: ,\n"},
      {{"--sites", "s.csv", "--delimiter", "|"},
       "q7est: gage: --delimiter: \"|\" is not a delimiter: , ; or a tab (tab or \\t)\n"},
      {{"a.csv", "--max-line", "0"},
       "q7est: gage: --max-line: \"0\" is not a size: bytes from 1 to 1024G, with K, M or G for KiB, MiB or GiB\n"},
  };
  // Left empty on purpose: none of the files named in the cases exist. A mistake in the arguments
  // must therefore be reported before any file is opened, or the message would be about the file.
  Scratch scratch;
  for (const Case& c : cases) {
    const q7est_test::RunResult got = run(scratch, c.args);
    // The message comes first and the usage line after it, with nothing else on standard error.
    EXPECT_EQ(got.err, c.err + usage);
    // Status 2 marks a mistake in the command line; bad or missing data gives 1.
    EXPECT_EQ(got.exit_status, 2);
  }
}

// The record is good, so the failure comes from the output alone: writes to the full device fail
// for lack of space. The program has to notice that and exit with 1, without a usage line.
TEST(GageCommand, FailedWrite) {
  Scratch scratch;
  scratch.write("flows.csv", symmetric_record());
  const q7est_test::RunResult got = run(scratch, {"flows.csv"}, q7est_test::StdoutKind::dev_full);
  EXPECT_EQ(got.err, "q7est: cannot write the results: No space left on device\n");
  EXPECT_EQ(got.exit_status, 1);
}

TEST(GageCommand, SitesRefuseABadRecordsRowOnly) {
  Scratch scratch;
  scratch.write("flows.csv", symmetric_record());
  // The directory is made before the two files that go into it, and the quotes keep a path with
  // blanks in one piece. If it cannot be made, FAIL leaves the test at once.
  if (std::system(("mkdir '" + scratch.path() + "/gauges'").c_str()) != 0) FAIL();
  scratch.write("gauges/bad.csv", "date,flow\n2000-01-01,x\n2000-01-01,1\n");
  // Record paths are taken from the table's own directory, not from the one the program runs in:
  // ../flows.csv is reached from gauges/, and bad.csv lies beside the table. The four rows are a
  // good gauge, a bad record, a missing file without a basin, and a basin outside the range.
  scratch.write("gauges/sites.csv",
                "site_id,record,region,area,slope,precip\n"
                "KL-7,../flows.csv,3,100,10,\n"
                "BAD,bad.csv,3,100,10,\n"
                "GONE,gone.csv,,,,\n"
                "BIG,../flows.csv,3,900,10,\n");
  const q7est_test::RunResult got = run(scratch, {"--sites", "gauges/sites.csv"});
  // Refused rows do not fail the run: the table could be read to its end, so the status is 0 and
  // the reasons stand in the rows.
  ASSERT_EQ(got.exit_status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  std::vector<std::string> lines;
  std::stringstream s(got.out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  // One header and four rows; a refused gauge keeps its place, so the output lines up with the
  // input. The check stops the test because the lines are then read by index.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 50), "site_id,record,region,area,slope,precip,first_year");
  // The input cells come back unchanged ahead of the results, with the empty precip between two
  // commas.
  EXPECT_EQ(lines[1].substr(0, 37), "KL-7,../flows.csv,3,100,10,,2001,2010");
  EXPECT_NE(lines[1].find(",ok,ok,"), std::string::npos) << lines[1];
  // The regression of a refused row is not written, and its status says why.
  const std::string bad_end =
      ",bad.csv:3: column date: 2000-01-01 repeats the date of line 2,not made: the record is refused,";
  // The row ends with the record's status, the regression's status and an empty note, which is why
  // the expected text ends in a comma.
  EXPECT_EQ(lines[2].substr(lines[2].size() - bad_end.size()), bad_end);
  const std::string gone_end = ",gone.csv: cannot open: No such file or directory,,";
  // This row gave no basin, so no regression was asked for and its status is empty, unlike the row
  // above with its reason.
  EXPECT_EQ(lines[3].substr(lines[3].size() - gone_end.size()), gone_end);
  // Out of range: refused for the regression as in the batch, fitted all the same.
  EXPECT_NE(
      lines[4].find(",ok,area 900 is out of range: region 3 takes 3.7 to 510,\"Q(7,2) not weighted: the "
                    "regression is refused; Q(7,10) not weighted: the regression is refused; short record: 10 years "
                    "counted, fewer than 20; the skew and the statistics rest on few years (see the confidence "
                    "limits)\""),
      std::string::npos)
      << lines[4];
}

// The table's columns under names of its own, and a row limit that a
// record's long row passes: that gauge's row alone is refused.
TEST(GageCommand, SitesColumnsNamedOtherwiseAndTheRowLimit) {
  Scratch scratch;
  scratch.write("flows.csv", symmetric_record());
  // The second line is 12 characters and 100 blanks, 112 bytes, over the limit of 64. The rows of
  // flows.csv stay well below it, so the same limit lets that record through.
  scratch.write("long.csv", "date,flow\n2000-01-01,1" + std::string(100, ' ') + "\n");
  scratch.write("sites.csv", "Gauge File,DA\nflows.csv,100\nlong.csv,100\n");
  const q7est_test::RunResult got = run(
      scratch, {"--sites", "sites.csv", "--column", "record=gauge file", "--column", "area=da", "--max-line", "64"});
  ASSERT_EQ(got.exit_status, 0) << got.err;
  std::vector<std::string> lines;
  std::stringstream s(got.out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  // The mapping finds Gauge File and DA though the options spell them in small letters, and the
  // output keeps the table's own spelling.
  EXPECT_EQ(lines[0].substr(0, 25), "Gauge File,DA,first_year,");
  // After the input cells come the first year, the last year and the ten years counted.
  EXPECT_EQ(lines[1].substr(0, 27), "flows.csv,100,2001,2010,10,");
  // The basin given (area, no region): the regression's refusal beside it.
  const std::string long_end =
      ",long.csv:2: a row longer than 64 bytes starts on this line (--max-line sets that limit),\"region must be 1, 2 "
      "or "
      "3, not empty\",";
  EXPECT_EQ(lines[2].substr(lines[2].size() - long_end.size()), long_end);
}

TEST(GageCommand, ASitesTableThatCannotBeReadOn) {
  // Every reason named for what it is, after the rows before it.
  struct Case {
    std::string table;
    const char* err;
  };
  // The second table needs its length given, since a NUL would end a plain C string: 7 bytes for
  // the header line, 10 for flows.csv and 10 for the row with the NUL make 27.
  const Case cases[] = {
      {"record\nflows.csv\n\"none.csv\n",
       "q7est: sites.csv:3: unterminated quote: the quoted field that opens here never closes\n"},
      {std::string("record\nflows.csv\nnone\0.csv\n", 27),
       "q7est: sites.csv:3: a NUL byte: the file is not text (CSV has no NUL bytes)\n"},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    scratch.write("flows.csv", symmetric_record());
    scratch.write("sites.csv", c.table);
    const q7est_test::RunResult got = run(scratch, {"--sites", "sites.csv"});
    // A fault in the table itself fails the run, as the rows after it cannot be made out. A fault
    // in a record that the table names costs that one row.
    EXPECT_EQ(got.exit_status, 1) << c.err;
    EXPECT_EQ(got.err, c.err);
    // The row before the fault is still written, so the output can hold good results although the
    // status is 1.
    EXPECT_NE(got.out.find("flows.csv"), std::string::npos) << got.out;
  }
}

// Covers the closing count, which goes to standard error when that is a terminal; the --sites run
// with captured errors above expects no such line.
TEST(GageCommand, SitesSummaryOnATerminal) {
  Scratch scratch;
  scratch.write("flows.csv", symmetric_record());
  // Two good gauges, a row of empty cells and a missing file. Naming flows.csv twice is allowed,
  // and each row counts as a gauge.
  scratch.write("sites.csv", "record\nflows.csv\n,\nnone.csv\nflows.csv\n");
  q7est_test::ProgramSetup setup;
  setup.args = {"gage", "--sites", "sites.csv"};
  setup.directory = scratch.path();
  // Set up here directly because `run` has no parameter for the kind of standard error.
  setup.stderr_kind = q7est_test::StderrKind::terminal;
  const q7est_test::RunResult got = q7est_test::run_program_with("", setup);
  EXPECT_EQ(got.exit_status, 0);
  // The empty row is no gauge; the missing record is one, refused.
  EXPECT_EQ(got.err, "q7est: 3 gauges, 2 fitted, 1 refused\n");
}

}  // namespace
