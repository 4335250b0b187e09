/*
 * Feeds small record files held in memory to read_daily_record and checks the series it fills, or
 * the line and message of its refusal. A shared helper can hand the bytes over in small pieces, so
 * that rows cross reads; one check sets up its own failing device instead. Tests written as tables
 * of cases use a fresh series for each case, while others reuse one series over successive reads.
 */
#include "gage/record_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "io/memory_devices.h"
#include "gage/calendar.h"
#include "gage/flow_cell.h"

namespace {

// The column names in `columns` are views, so their text must outlive the call, as the literals
// passed here do.
record_outcome read(const std::string& bytes, daily_series& series, record_columns columns = {},
                    std::size_t chunk = 1 << 20) {
  memory_input input(bytes, chunk);
  return read_daily_record(input, columns, series);
}

// EXPECT and not ASSERT, because a failing ASSERT returns without a value, which a function
// returning int cannot do.
int day(const char* iso) {
  int d = 0;
  EXPECT_TRUE(parse_iso_date(iso, d)) << iso;
  return d;
}

// Nine dates have rows and 2000-01-04 has none, yet the series holds ten days. The third column is
// named code, not Flow_cd, so it is not read as qualifiers.
TEST(RecordReader, MissingCellsAndGaps) {
  daily_series series;
  // Comments, a byte order mark, CR LF, blanks, qualifier codes, a skipped date.
  const std::string file =
      "\xEF\xBB\xBF# station 01\r\nDate , Flow,code\r\n2000-01-01,2.5,A\r\n"
      "2000-01-02,Ice,\r\n#note\r\n\r\n2000-01-03, ,\r\n2000-01-05,+3e0,\r\n2000-01-06,-,x\r\n"
      "2000-01-07,nan,\r\n2000-01-08,inf,\r\n2000-01-09,1e-400,\r\n2000-01-10,-0,";
  const record_outcome got = read(file, series, {}, 7);  // small pieces: lines across reads
  ASSERT_FALSE(got.faulty()) << got.line << ": " << got.message;
  EXPECT_EQ(series.first_day, day("2000-01-01"));
  ASSERT_EQ(series.flows.size(), 10u);
  EXPECT_EQ(series.flows[0], 2.5);
  // Index 3 is the absent 2000-01-04; the others have rows whose cell is Ice, blank, a dash, nan
  // or inf.
  for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_TRUE(std::isnan(series.flows[i])) << i;
  EXPECT_EQ(series.flows[4], 3.0);
  // 1e-400 is too small for a double and reads as 0; the -0 after it equals 0, so it is not
  // refused as negative.
  EXPECT_EQ(series.flows[8], 0.0);
  EXPECT_EQ(series.flows[9], 0.0);
  EXPECT_EQ(series.listed_missing, 5);
  EXPECT_EQ(series.gap_days, 1);
}

TEST(RecordReader, ColumnsFound) {
  struct Case {
    const char* file;
    record_columns columns;
  };
  // In the second case 0 is a column name that matches no role; it becomes the flow because the
  // file has two columns and the nameless first one is the date. The third file has four columns
  // and no discharge codes, so its flow must be named. In the fourth the empty date name falls
  // back to "date", which DATE matches.
  const Case cases[] = {
      // pandas' Series.to_csv of a series named flow with an unnamed index
      {",flow\n2000-01-01,1.5\n", {}},
      // ... and of an unnamed series: two columns, the other is the flow
      {",0\n2000-01-01,1.5\n", {}},
      {"agency\tsite_no\tdatetime\tdischarge\nUSGS\t01\t2000-01-01\t1.5\n", {"datetime", "discharge"}},
      {"\"DATE\",\"flow, cfs\"\n\"2000-01-01\",\"1.5\"\n", {"", "flow, cfs"}},
      {"day,q\n2000-01-01,1.5\n", {"DAY", "Q"}},
  };
  for (const Case& c : cases) {
    daily_series series;
    const record_outcome got = read(c.file, series, c.columns);
    ASSERT_FALSE(got.faulty()) << c.file << " -> " << got.message;
    ASSERT_EQ(series.flows.size(), 1u);
    EXPECT_EQ(series.flows[0], 1.5) << c.file;
  }
}

TEST(RecordReader, Errors) {
  struct Case {
    std::string file;
    record_columns columns;
    // Counted from 1, blank lines included; 0 when the fault is the file's as a whole.
    long line;
    const char* message;
  };
  // The cases keep only a pointer to this text, so it must live as long as they do.
  const std::string unterminated = "unterminated quote: the quoted field that opens here never closes";
  const Case cases[] = {
      {"", {}, 1, "no header row: the input is empty"},
      {"# only a comment\n\n", {}, 1, "no header row: the input is empty"},
      {",\n# and a comment\n", {}, 1, "no header row: the input has only empty rows"},
      {"date,flow\n", {}, 0, "the record has no days"},
      {"when,flow\n2000-01-01,1\n", {}, 1, "the header lacks the column date; it has the columns \"when\", \"flow\""},
      {"Dates,flow\n2000-01-01,1\n",
       {},
       1,
       "the header lacks the column date; it has the columns \"Dates\", \"flow\"; --date Dates would read \"Dates\" "
       "as date"},
      {"date,q,x\n2000-01-01,1,2\n",
       {},
       1,
       "the header lacks the column flow; it has the columns \"date\", \"q\", \"x\""},
      {"when,q,x\n", {}, 1, "the header lacks the columns date, flow; it has the columns \"when\", \"q\", \"x\""},
      {"date,flow\n",
       {"day", ""},
       1,
       "the header lacks the column day (date, by --date); it has the columns \"date\", \"flow\""},
      {"date,flow\n", {"flow", ""}, 1, "date and flow would both read the column flow"},
      {"date,flow,Flow\n",
       {},
       1,
       "columns \"flow\" and \"Flow\" are the same name (names match ignoring case and the blanks around them)"},
      {"date,flow\n2000-01-01,1\n2000-13-01,2\n", {}, 3, "column date: \"2000-13-01\" is not a date (YYYY-MM-DD)"},
      {"date,flow\n2000-01-01,1\n01/02/2000,2\n", {}, 3, "column date: \"01/02/2000\" is not a date (YYYY-MM-DD)"},
      {"date,flow\n,2\n", {}, 2, "column date: the date is empty"},
      {"Date,Flow\n2000-01-01,1\n2000-01-02,-3.5\n", {}, 3, "column Flow: -3.5 is negative"},
      {"date,flow\n2000-01-01,1e999\n", {}, 2, "column flow: 1e999 is too large"},
      {"date,flow\n2000-01-04,1\n\n2000-01-04,2\n", {}, 4, "column date: 2000-01-04 repeats the date of line 2"},
      {"date,flow\n2000-01-04,1\n2000-01-05,1\n2000-01-03,2\n",
       {},
       4,
       "column date: 2000-01-03 is before 2000-01-05 of line 3"},
      {"code,date,flow\nA,2000-01-04\n", {}, 2, "row has 2 fields, the header has 3"},
      {"flow,date\n1\n", {}, 2, "row has 1 field, the header has 2"},
      {"date,flow\n2000-01-04,\"1\n", {}, 2, unterminated.c_str()},
      {"date,flow\n\"2000-01-04\"x,1\n",
       {},
       2,
       "text after a closing quote (a double quote inside a quoted field is written twice)"},
      {"date,\"flow\n", {}, 1, unterminated.c_str()},
      {"\xFF\xFE"
       "d\0a\0t\0e\0",
       {},
       1,
       "the file is UTF-16; save it as UTF-8"},
      {",0\n2000-01-01,x\n2000-01-01,1\n", {}, 3, "column 1: 2000-01-01 repeats the date of line 2"},
      {"date,flow\n0001-01-01,1\n9999-12-31,1\n", {}, 3, "the record spans more than 1000000 days"},
  };
  for (const Case& c : cases) {
    daily_series series;
    const record_outcome got = read(c.file, series, c.columns);
    EXPECT_TRUE(got.faulty()) << c.file;
    EXPECT_EQ(got.line, c.line) << c.file;
    EXPECT_EQ(got.message, c.message) << c.file;
  }
}

TEST(RecordReader, LongLinesNulsAndFailedReads) {
  daily_series series;
  record_columns limited;
  limited.max_line = 64;
  // 12 characters and 53 blanks make 65 bytes, one over the limit; the blanks count although they
  // would be trimmed from the cell. With 52 blanks the row is exactly 64 and reads, so the line
  // feed is not counted.
  std::string file = "date,flow\n2000-01-01,1" + std::string(53, ' ') + "\n";
  record_outcome got = read(file, series, limited, 5);
  EXPECT_EQ(got.line, 2);
  EXPECT_EQ(got.message, "a row longer than 64 bytes starts on this line (--max-line sets that limit)");
  // The longest row allowed reads.
  file = "date,flow\n2000-01-01,1" + std::string(52, ' ') + "\n";
  got = read(file, series, limited, 5);
  EXPECT_FALSE(got.faulty()) << got.message;

  // The length 24 is given because a string built from the bare literal would end at the NUL.
  got = read(std::string("date,flow\n2000-01-01,1\0\n", 24), series);
  EXPECT_EQ(got.line, 2);
  EXPECT_EQ(got.message, "a NUL byte: the file is not text (CSV has no NUL bytes)");

  memory_input failing("date,flow\n2000-01-01,1\n");
  failing.fail_at_end();
  got = read_daily_record(failing, {}, series);
  EXPECT_TRUE(got.read_failed);
  EXPECT_EQ(got.line, 3);
  EXPECT_EQ(got.message, "cannot read");
}

}  // namespace

namespace {

// The published tab-separated daily format: comments, the header, the
// column-format line, the flow column by its parameter code and the
// qualifier column beside it.
TEST(RecordReader, PublishedDailyFormat) {
  // Only 12_00060_00003 ends in the mean discharge codes; the other flow column holds 9
  // throughout, so a mix-up would show. On 2000-01-02 the two qualifier columns differ too, A in
  // one and P in the other.
  const std::string file =
      "# comment\n#\n"
      "agency_cd\tsite_no\tdatetime\t12_00060_00001\t12_00060_00001_cd\t12_00060_00003\t12_00060_00003_cd\n"
      "5s\t15s\t20d\t14n\t10s\t14n\t10s\n"
      "USGS\t01\t2000-01-01\t9\tA\t2.5\tA\n"
      "USGS\t01\t2000-01-02\t9\tA\t3\tP\n"
      "USGS\t01\t2000-01-03\t9\tA\tIce\tA\n"
      "USGS\t01\t2000-01-05\t9\tA\t4\tA:e\n"
      "USGS\t01\t2000-01-06\t9\tP\t5\tP:e\n";
  for (const std::size_t chunk : {std::size_t{5}, std::size_t{1} << 20}) {
    daily_series series;
    const record_outcome got = read(file, series, {}, chunk);
    ASSERT_FALSE(got.faulty()) << got.line << ": " << got.message;
    EXPECT_EQ(series.first_day, day("2000-01-01"));
    ASSERT_EQ(series.flows.size(), 6u);
    EXPECT_EQ(series.flows[0], 2.5);
    EXPECT_EQ(series.flows[1], 3.0);
    EXPECT_TRUE(std::isnan(series.flows[2]));
    EXPECT_TRUE(std::isnan(series.flows[3]));  // not listed
    EXPECT_EQ(series.flows[4], 4.0);
    EXPECT_EQ(series.flows[5], 5.0);
    // One entry for each day, with 0 for the gap. A sets no bit, and the third day gets ice_day
    // from the text Ice in its flow cell although its code is A.
    const std::vector<unsigned char> bits = {0, provisional_day, ice_day,
                                             0, estimated_day,   provisional_day | estimated_day};
    EXPECT_EQ(series.qualifiers, bits);
    EXPECT_EQ(series.listed_missing, 1);
    EXPECT_EQ(series.gap_days, 1);
  }
  // The days of the qualifiers excluded are days without a flow.
  daily_series series;
  record_columns columns;
  // One shared bit is enough to leave a day out: 2000-01-05 (A:e) and 2000-01-06 (P:e) both go,
  // and with the Ice day they make listed_missing 3.
  columns.exclude = estimated_day;
  ASSERT_FALSE(read(file, series, columns).faulty());
  EXPECT_TRUE(std::isnan(series.flows[4]));
  EXPECT_TRUE(std::isnan(series.flows[5]));
  EXPECT_EQ(series.excluded, 2);
  EXPECT_EQ(series.listed_missing, 3);
  EXPECT_EQ(series.excluded_bits, estimated_day);
}

// The reader looks for the column-format line once, on the first row after the header that is not
// empty; here a day uses up that chance.
TEST(RecordReader, FormatLineOnlyRightAfterTheHeader) {
  daily_series series;
  // A row of widths and types later on is a row like any other.
  record_outcome got = read("date\tflow\n2000-01-01\t1\n5s\t14n\n", series);
  EXPECT_EQ(got.line, 3);
  EXPECT_EQ(got.message, "column date: \"5s\" is not a date (YYYY-MM-DD)");
  // Without one, the first row is a day; no qualifier column, no qualifiers.
  got = read("date\tflow\tflow_cd\n2000-01-01\t1\tA\n", series);
  ASSERT_FALSE(got.faulty()) << got.message;
  // The same series took a day in the failed read before, so a size of 1 also shows that nothing
  // of it carries over.
  EXPECT_EQ(series.flows.size(), 1u);
  // The header does have a flow_cd column, but A sets no bit, and the vector stays empty.
  EXPECT_TRUE(series.qualifiers.empty());
  // Qualifiers from the flow's own column, named as --flow names it.
  got = read("day,q,Q_CD\n2000-01-01,1,P\n", series, {"day", "q"});
  ASSERT_FALSE(got.faulty()) << got.message;
  EXPECT_EQ(series.qualifiers, std::vector<unsigned char>{provisional_day});
}

TEST(RecordReader, ThousandsAndLongRows) {
  struct Case {
    const char* file;
    char thousands;
    long line;
    const char* message;  // empty: read, the last flow 1234
  };
  // An unquoted 1,234 in a comma file is split before the flow is read, so the row is refused
  // whatever `thousands` is. The hint appears because 1 has one to three digits and 234 exactly
  // three; 1234,x gets the plain message. Empty extra fields are let through. A tab file keeps
  // 1,234 in one field, so there the option decides.
  const Case cases[] = {
      {"date,flow\n2000-01-01,1\n2000-01-02,1,234\n", 0, 3,
       "row has 3 fields, the header has 2 (1,234 with a thousands separator? quote it and give --thousands ,)"},
      {"date,flow\n2000-01-01,1\n2000-01-02,1,234\n", ',', 3,
       "row has 3 fields, the header has 2 (1,234 with a thousands separator? quote it and give --thousands ,)"},
      {"date,flow\n2000-01-02,\"1,234\"\n", 0, 2,
       "column flow: \"1,234\" has a thousands separator (--thousands , reads such flows)"},
      {"date,flow\n2000-01-02,\"1,234\"\n", ',', 0, ""},
      {"date,flow\n2000-01-02,1234,,\n", 0, 0, ""},
      {"date,flow\n2000-01-02,1234,x\n", 0, 2, "row has 3 fields, the header has 2"},
      {"date\tflow\n2000-01-02\t1,234\n", ',', 0, ""},
      {"date\tflow\n2000-01-02\t1,234\n", 0, 2,
       "column flow: \"1,234\" has a thousands separator (--thousands , reads such flows)"},
  };
  for (const Case& c : cases) {
    daily_series series;
    record_columns columns;
    columns.thousands = c.thousands;
    const record_outcome got = read(c.file, series, columns);
    EXPECT_EQ(got.line, c.line) << c.file;
    EXPECT_EQ(got.message, c.message) << c.file;
    if (!got.faulty()) {
      EXPECT_EQ(series.flows.back(), 1234.0) << c.file;
    }
  }
}

TEST(RecordReader, LeapDaysListedAndNot) {
  struct Case {
    const char* file;
    long listed;
    long unlisted;
  };
  const Case cases[] = {
      {"date,flow\n2000-02-28,1\n2000-03-01,1\n", 0, 1},
      {"date,flow\n2000-02-28,1\n2000-02-29,\n2000-03-01,1\n", 1, 0},
      {"date,flow\n1999-01-01,1\n2009-01-01,1\n", 0, 3},  // 2000, 2004, 2008
      {"date,flow\n1900-02-28,1\n1900-03-01,1\n", 0, 0},  // no February 29 in 1900
      {"date,flow\n2000-02-29,1\n2004-02-28,1\n2004-03-01,1\n", 1, 1},
  };
  for (const Case& c : cases) {
    daily_series series;
    ASSERT_FALSE(read(c.file, series).faulty()) << c.file;
    EXPECT_EQ(series.leap_days_listed, c.listed) << c.file;
    EXPECT_EQ(series.leap_days_unlisted, c.unlisted) << c.file;
    // Needs at least one leap day passed over and none listed: false for 1900, which has no leap
    // day, and for the last case, where 2000-02-29 has a row and 2004-02-29 has not.
    EXPECT_EQ(series.leap_days_left_out(), c.listed == 0 && c.unlisted > 0) << c.file;
  }
}

}  // namespace
