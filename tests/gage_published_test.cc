// The built q7est's gage command on records as they are downloaded: the
// published tab-separated daily format (comments, the column-format line,
// the flow column by its parameter code, qualifiers), --exclude-qualifiers,
// the rows it refuses rather than misread, a file of 365-day years, and
// --sites with --delimiter and each record's own column names.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

using q7est_test::Scratch;

q7est_test::RunResult run(const Scratch& scratch, std::vector<std::string> args) {
  q7est_test::ProgramSetup setup;
  setup.args = std::move(args);
  setup.args.insert(setup.args.begin(), "gage");
  setup.directory = scratch.path();
  return q7est_test::run_program_with("", setup);
}

// examples/gage_published.txt (examples/make_published_record.py says what
// it holds), copied beside the test so that the report names it briefly.
void copy_published_record(const Scratch& scratch) {
  const std::string copy = "cp '" Q7EST_SOURCE_DIR "/examples/gage_published.txt' '" + scratch.at("pub.txt") + "'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
}

// Calendar years and 1-day minima, so that each year's minimum is its
// least day: 2002's 8 (four estimated days from August 1), 2003's 6.5
// (November 20, provisional); 2001 lacks its three Ice days, 2004 ends on
// March 31. Provisional days: 92 in 2003 (October to December), 89 in 2004
// (91 days less the two not listed); estimated: 4 in 2002, July 4 in 2003;
// ice-affected: the three Ice days of 2001.
const std::vector<std::string> calendar_days = {"--year-start", "01-01", "--days", "1", "--min-years", "3"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(GagePublished, TheReportCountsEachYearsQualifiers) {
  Scratch scratch;
  copy_published_record(scratch);
  const q7est_test::RunResult got = run(scratch, with({"pub.txt"}, calendar_days));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  EXPECT_EQ(got.out,
            "Gaged site: pub.txt\n"
            "Record: 2001-01-01 to 2004-03-31, 1186 days, 5 without a flow (3 listed, 2 not listed)\n"
            "Years from 01-01, named by the calendar year in which they end: 2001 to 2004\n"
            "  2 counted, 0 of them with a zero minimum; 2 left out:\n"
            "    2001  3 days without a flow\n"
            "    2004  the record ends 2004-03-31\n"
            "\n"
            "Annual 1-day minima, cubic feet per second\n"
            "    Year     Minimum   Ending on\n"
            "    2002        8.00   2002-08-01\n"
            "    2003        6.50   2003-11-20\n"
            "\n"
            "Days with qualifiers (P provisional, e estimated, i ice-affected)\n"
            "    Year  Provisional  Estimated  Ice-affected\n"
            "    2001            0          0             3\n"
            "    2002            0          4             0\n"
            "    2003           92          1             0\n"
            "    2004           89          0             0\n"
            "\n"
            "At-site statistics refused: only 2 years have a nonzero minimum; the fit needs 3\n");
}

TEST(GagePublished, MachineRowsCountTheRecordsQualifiers) {
  Scratch scratch;
  copy_published_record(scratch);
  const std::string empty_results(18, ',');
  const std::string header =
      "record,first_year,last_year,years,zero_years,left_out,missing_days,provisional_days,estimated_days,ice_days,"
      "counted_with_missing,mean,sd,skew,q1_2,q1_2_lo,q1_2_hi,q1_2_reg,q1_2_reg_lo,q1_2_reg_hi,q1_2_w,q1_2_w_lo,q1_2_w_"
      "hi,q1_10,q1_10_lo,"
      "q1_10_hi,q1_10_reg,q1_10_reg_lo,q1_10_reg_hi,q1_10_w,q1_10_w_lo,q1_10_w_hi,status,regression_status,note\n";
  q7est_test::RunResult got = run(scratch, with({"pub.txt", "--format", "csv"}, calendar_days));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  EXPECT_EQ(got.out, header + "pub.txt,2001,2004,2,0,2,5,181,5,3,,,," + empty_results +
                         ",only 2 years have a nonzero minimum; the fit needs 3,,\n");
  got = run(scratch, with({"pub.txt", "--format", "jsonl"}, calendar_days));
  EXPECT_EQ(got.exit_status, 0);
  EXPECT_NE(got.out.find("\"missing_days\":5,\"provisional_days\":181,\"estimated_days\":5,\"ice_days\":3,"),
            std::string::npos)
      << got.out;
}

// Estimated and provisional days left out: 2002 loses its four estimated
// days, 2003 its 92 provisional and one estimated; with 2004's 89 that is
// 186 days, 189 listed without a flow with the three Ice days.
TEST(GagePublished, ExcludedQualifiersAreDaysWithoutAFlow) {
  Scratch scratch;
  copy_published_record(scratch);
  const q7est_test::RunResult got = run(scratch, with({"pub.txt", "--exclude-qualifiers", "e,P"}, calendar_days));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  EXPECT_EQ(got.out,
            "Gaged site: pub.txt\n"
            "Record: 2001-01-01 to 2004-03-31, 1186 days, 191 without a flow (189 listed, 2 not listed)\n"
            "Years from 01-01, named by the calendar year in which they end: 2001 to 2004\n"
            "  0 counted, 0 of them with a zero minimum; 4 left out:\n"
            "    2001  3 days without a flow\n"
            "    2002  4 days without a flow\n"
            "    2003  93 days without a flow\n"
            "    2004  the record ends 2004-03-31\n"
            "\n"
            "Annual 1-day minima, cubic feet per second\n"
            "    Year     Minimum   Ending on\n"
            "\n"
            "Days with qualifiers (P provisional, e estimated, i ice-affected)\n"
            "    Year  Provisional  Estimated  Ice-affected\n"
            "    2001            0          0             3\n"
            "    2002            0          4             0\n"
            "    2003           92          1             0\n"
            "    2004           89          0             0\n"
            "  186 days left out for their qualifiers (P, e), as days without a flow\n"
            "\n"
            "At-site statistics refused: only 0 years have a nonzero minimum; the fit needs 3\n");
}

// Qualifiers to leave out in a record that has none: the report says so.
TEST(GagePublished, NoQualifiersToLeaveOut) {
  Scratch scratch;
  scratch.write("plain.csv", "date,flow\n2001-01-01,4\n2001-01-02,5\n");
  const q7est_test::RunResult got = run(scratch, with({"plain.csv", "--exclude-qualifiers", "P"}, calendar_days));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  EXPECT_EQ(got.out,
            "Gaged site: plain.csv\n"
            "Record: 2001-01-01 to 2001-01-02, 2 days, 0 without a flow\n"
            "Years from 01-01, named by the calendar year in which they end: 2001 to 2001\n"
            "  0 counted, 0 of them with a zero minimum; 1 left out:\n"
            "    2001  the record ends 2001-01-02\n"
            "\n"
            "Annual 1-day minima, cubic feet per second\n"
            "    Year     Minimum   Ending on\n"
            "\n"
            "Days with qualifiers: none, so none left out for their qualifiers (P)\n"
            "\n"
            "At-site statistics refused: only 0 years have a nonzero minimum; the fit needs 3\n");
}

// Rows that would be misread are refused with their line; a thousands
// separator reads when asked for.
TEST(GagePublished, NothingIsMisread) {
  struct Case {
    const char* file;
    std::vector<std::string> options;
    const char* err;
  };
  const Case cases[] = {
      {"date,flow\n2000-01-01,1\n2000-01-02,1,234\n",
       {},
       "q7est: bad.csv:3: row has 3 fields, the header has 2 (1,234 with a thousands separator? quote it and give "
       "--thousands ,)\n"},
      {"date,flow\n2000-01-01,1\n2000-01-02,\"1,234\"\n",
       {},
       "q7est: bad.csv:3: column flow: \"1,234\" has a thousands separator (--thousands , reads such flows)\n"},
      {"date,flow\n2000-01-01,\"1,23\"\n",
       {"--thousands", ","},
       "q7est: bad.csv:2: column flow: \"1,23\" is not a number\n"},
      {"date,flow,code\n2000-01-01,4,A,x\n", {}, "q7est: bad.csv:2: row has 4 fields, the header has 3\n"},
      {"date,flow\n2000-01-01,12.5 cfs\n", {}, "q7est: bad.csv:2: column flow: \"12.5 cfs\" is not a number\n"},
      {"datetime\t1_00060_00003\t2_00060_00003\n",
       {},
       "q7est: bad.csv:1: the header has 2 columns of daily mean discharge (\"1_00060_00003\", \"2_00060_00003\"); "
       "--flow names the one to read\n"},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    scratch.write("bad.csv", c.file);
    const q7est_test::RunResult got = run(scratch, with({"bad.csv"}, c.options));
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.exit_status, 1);
  }
  // Given --thousands, the quoted flow reads, and empty fields past the
  // header (a spreadsheet's) are no error.
  Scratch scratch;
  scratch.write("ok.csv", "date,flow\n2000-01-01,\"1,234.5\",,\n");
  const q7est_test::RunResult got = run(scratch, {"ok.csv", "--thousands", ",", "--format", "csv"});
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
}

// 2001 to 2008 as a file of 365-day years writes them: no February 29 in
// 2004 or 2008, each year then one day short.
TEST(GagePublished, AFileWithoutLeapDaysIsNamed) {
  std::string file = "date,flow\n";
  for (int year = 2001; year <= 2008; ++year) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= lengths[month - 1]; ++day) {
        char line[32];
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,10\n", year, month, day);
        file += line;
      }
    }
  }
  Scratch scratch;
  scratch.write("noleap.csv", file);
  const q7est_test::RunResult got = run(scratch, {"noleap.csv", "--year-start", "01-01", "--days", "1"});
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  std::string minima;
  for (const char* year : {"2001", "2002", "2003", "2005", "2006", "2007"}) {
    minima += std::string("    ") + year + "        10.0   " + year + "-01-01\n";
  }
  EXPECT_EQ(got.out,
            "Gaged site: noleap.csv\n"
            "Record: 2001-01-01 to 2008-12-31, 2922 days, 2 without a flow (0 listed, 2 not listed)\n"
            "Years from 01-01, named by the calendar year in which they end: 2001 to 2008\n"
            "  6 counted, 0 of them with a zero minimum; 2 left out:\n"
            "    2004  1 day without a flow (February 29)\n"
            "    2008  1 day without a flow (February 29)\n"
            "\n"
            "Annual 1-day minima, cubic feet per second\n"
            "    Year     Minimum   Ending on\n" +
                minima +
                "\n"
                "At-site statistics refused: only 6 years have a nonzero minimum; the fit needs 10\n"
                "\n"
                "Note: February 29 is missing in 2 years: the file may leave leap days out\n");
}

// A table split by semicolons, its rows naming each record's columns: the
// published file by its own names, a CSV file by the row's, and a row that
// names a column its record lacks refused alone.
TEST(GagePublished, SitesNameEachRecordsColumns) {
  Scratch scratch;
  copy_published_record(scratch);
  scratch.write("q.csv", "Day,Q\n2000-01-01,4\n2000-01-02,5\n");
  scratch.write("sites.csv", "site;record;date_column;flow_column\nKB;pub.txt;;\nQ;q.csv;day;q\nBAD;q.csv;When;\n");
  const q7est_test::RunResult got = run(scratch, with({"--sites", "sites.csv", "--delimiter", ";"}, calendar_days));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exit_status, 0);
  const std::string none(18, ';');
  EXPECT_EQ(got.out,
            "site;record;date_column;flow_column;first_year;last_year;years;zero_years;left_out;missing_days;"
            "provisional_days;estimated_days;ice_days;counted_with_missing;mean;sd;skew;q1_2;q1_2_lo;q1_2_hi;q1_2_reg;"
            "q1_2_reg_lo;"
            "q1_2_reg_hi;q1_2_w;q1_2_w_lo;q1_2_w_hi;q1_10;q1_10_lo;q1_10_hi;q1_10_reg;q1_10_reg_lo;q1_10_reg_hi;"
            "q1_10_w;q1_10_w_lo;q1_10_w_hi;status;regression_status;note\n"
            "KB;pub.txt;;;2001;2004;2;0;2;5;181;5;3;;;;" +
                none + ";\"only 2 years have a nonzero minimum; the fit needs 3\";;\n" +
                "Q;q.csv;day;q;2000;2000;0;0;1;0;0;0;0;;;;" + none +
                ";\"only 0 years have a nonzero minimum; the fit needs 3\";;\n" + "BAD;q.csv;When;" +
                std::string(32, ';') +
                "\"q.csv:1: the header lacks the columns When (date, by --date), flow; it has the columns "
                "\"\"Day\"\", \"\"Q\"\"\";;\n");
  // Read with commas, the table's one name says which delimiter would split it.
  const q7est_test::RunResult commas = run(scratch, {"--sites", "sites.csv"});
  EXPECT_EQ(commas.out, "");
  EXPECT_EQ(commas.err,
            "q7est: sites.csv:1: the header lacks the column record; it has the column "
            "\"site;record;date_column;flow_column\"; --delimiter ';' would find them\n");
  EXPECT_EQ(commas.exit_status, 1);
}

}  // namespace
