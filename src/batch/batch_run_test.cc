/*
 * Runs whole batches in memory and checks the bytes written, the counts and the reason each run
 * ended. The tables of cases hold complete input files; a test gives each to run_batch through a
 * memory device, parses the output back with csv_reader or a JSON parser, and compares it with the
 * case by way of the shared expect_ helpers. Small input devices defined beside the tests watch or
 * disturb the reading itself: one records how much output is out at each read, another raises the
 * stop flag in mid-file. Most runs keep the default of one job, so the rows stay on the reading
 * thread; the stop test at the end also runs with three.
 */
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "table/csv_reader.h"
#include "numbers/number_text.h"
#include "io/memory_devices.h"
#include "models/figures_test_support.h"

namespace {

// The line end is part of the string, so a case appends its rows directly, and header.size() is
// exactly what the tests cut off to get at the rows of a case. It has 33 bytes, a number the cases
// of the stop test count on.
const std::string header = "site_id,region,area,slope,precip\n";

// The default options but for the format and, when asked, a flush after each row.
batch_options in_format(batch_format format, bool flush_each_row = false) {
  // All else stays at its default, among it one job and buffers of the default size, so a test
  // that uses this helper sees rows estimated on the reading thread.
  batch_options options;
  options.format = format;
  options.flush_each_row = flush_each_row;
  return options;
}
// In the order the columns are written after the input's own. The helpers index by it: the six
// estimates are at 0 to 5 and the status at 6, so a new result column placed before the status
// shifts what expect_row reads.
const std::vector<std::string> result_names = {"q72",     "q72_lo", "q72_hi", "q710",  "q710_lo",
                                               "q710_hi", "status", "note",   "p_zero"};

// Expected results, to the 4 significant figures of the region tables; NaN
// for a result that is not estimated (written empty, or null).
constexpr double none = std::numeric_limits<double>::quiet_NaN();
// The members stand in the order of the first six result names, because the cases fill them by
// position: two values swapped in a case would be compared with the wrong columns.
struct Six {
  double q72, q72lo, q72hi, q710, q710lo, q710hi;
};
// Lets a loop over result_names find the expected value by the same index: in_order(w)[3] belongs
// to q710.
std::array<double, 6> in_order(const Six& w) { return {w.q72, w.q72lo, w.q72hi, w.q710, w.q710lo, w.q710hi}; }

// One file with one data row, and what must come back for it. A case is used by several tests:
// alone as CSV, alone as JSON Lines, and, when it begins with the common header, joined with the
// others into one file.
struct RowCase {
  const char* what;
  std::string input;                // a whole file: header and one row
  // As many as the header has columns, whatever the row's own width. The row "X,3,100,10" is
  // listed with a fifth, empty field, and "X,3,100,10,,extra" without its sixth.
  std::vector<std::string> fields;  // the row's fields as they come back
  // A value inside may still be `none`: a row with slope 99 in region 2 is estimated and has
  // status ok, yet its three q710 results are empty. That is not the same as a refused row, which
  // has no Six at all.
  std::optional<Six> results;       // nothing for a refused row
  std::string status;
};

// Must stay above row_cases, as must the header string: objects of one source file are initialized
// in the order of their definitions, and the table builds its strings from both.
const std::string r2_slope_range = "region 2 takes 2.2 to 47.8, or 99 for not applicable";

// One table of rows: valid rows of each region, each range bound, the 99
// rule, each kind of refused row, and the file layouts a row may come in.
const std::vector<RowCase> row_cases = {
    // Region 1: the table rows whose six results are all given.
    {"region 1",
     header + "R1-a,1,100,10,56\n",
     {"R1-a", "1", "100", "10", "56"},
     Six{0.91, 0.2141, 3.868, 0, 0, 0},
     "ok"},
    {"region 1", header + "R1-b,1,50,8,54\n", {"R1-b", "1", "50", "8", "54"}, Six{0.49, 0.1153, 2.083, 0, 0, 0}, "ok"},
    {"region 1",
     header + "R1-c,1,200,15,58\n",
     {"R1-c", "1", "200", "15", "58"},
     Six{2.59, 0.6095, 11.01, 0, 0, 0},
     "ok"},
    {"region 1, every lower bound, zero flow",
     header + "R1-lo,1,5.27,3.7,52\n",
     {"R1-lo", "1", "5.27", "3.7", "52"},
     Six{0, 0, 0, 0, 0, 0},
     "ok"},
    {"region 1, every upper bound, Q(7,10) kept",
     header + "R1-hi,1,360,25.9,60\n",
     {"R1-hi", "1", "360", "25.9", "60"},
     Six{7.608, 1.791, 32.31, 2.936, 0.1226, 70.32},
     "ok"},
    // Region 2.
    {"region 2",
     header + "R2-a,2,100,10,60\n",
     {"R2-a", "2", "100", "10", "60"},
     Six{17.91, 5.092, 59.41, 15.71, 4.389, 52.99},
     "ok"},
    {"region 2",
     header + "R2-b,2,50,5,56\n",
     {"R2-b", "2", "50", "5", "56"},
     Six{6.235, 1.766, 20.75, 2.587, 0.7152, 8.818},
     "ok"},
    {"region 2",
     header + "R2-c,2,200,20,65\n",
     {"R2-c", "2", "200", "20", "65"},
     Six{46.62, 13.13, 156.0, 84.32, 20.48, 327.3},
     "ok"},
    {"region 2, every lower bound",
     header + "R2-lo,2,2.08,2.2,52\n",
     {"R2-lo", "2", "2.08", "2.2", "52"},
     Six{0.1586, 0.04167, 0.5686, 0.01250, 0.002155, 0.06838},
     "ok"},
    {"region 2, every upper bound",
     header + "R2-hi,2,423,47.8,72\n",
     {"R2-hi", "2", "423", "47.8", "72"},
     Six{124.4, 34.39, 424.4, 524.8, 92.49, 2807},
     "ok"},
    // Region 3, which reads no precip.
    {"region 3",
     header + "R3-a,3,100,10,\n",
     {"R3-a", "3", "100", "10", ""},
     Six{9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
     "ok"},
    {"region 3",
     header + "R3-b,3,50,5,\n",
     {"R3-b", "3", "50", "5", ""},
     Six{1.356, 0.4760, 3.571, 0.3185, 0.06282, 1.411},
     "ok"},
    {"region 3",
     header + "R3-c,3,200,15,\n",
     {"R3-c", "3", "200", "15", ""},
     Six{40.88, 10.57, 146.2, 36.02, 4.598, 246.4},
     "ok"},
    {"region 3, every lower bound",
     header + "R3-lo,3,3.7,3.8,\n",
     {"R3-lo", "3", "3.7", "3.8", ""},
     Six{0.03078, 0.004965, 0.1764, 0.002762, 0.0001782, 0.03739},
     "ok"},
    {"region 3, every upper bound",
     header + "R3-hi,3,510,21.9,\n",
     {"R3-hi", "3", "510", "21.9", ""},
     Six{239.9, 36.75, 1448, 378.9, 22.69, 5527},
     "ok"},
    {"region 3 ignores any precip",
     header + "R3-p,3,100,10,n/a\n",
     {"R3-p", "3", "100", "10", "n/a"},
     Six{9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
     "ok"},

    // The 99 rule: region 2 only, and only 99 itself.
    {"region 2 slope 99: not applicable",
     header + "N-1,2,10,99,55\n",
     {"N-1", "2", "10", "99", "55"},
     Six{1.381, 0.3877, 4.638, none, none, none},
     "ok"},
    {"region 2 slope 99.0 is 99",
     header + "N-2,2,10,99.0,55\n",
     {"N-2", "2", "10", "99.0", "55"},
     Six{1.381, 0.3877, 4.638, none, none, none},
     "ok"},
    {"region 2 slope 98",
     header + "N-3,2,10,98,55\n",
     {"N-3", "2", "10", "98", "55"},
     std::nullopt,
     "slope 98 is out of range: " + r2_slope_range},
    {"region 2 slope 100",
     header + "N-4,2,10,100,55\n",
     {"N-4", "2", "10", "100", "55"},
     std::nullopt,
     "slope 100 is out of range: " + r2_slope_range},
    {"region 1 slope 99",
     header + "N-5,1,100,99,56\n",
     {"N-5", "1", "100", "99", "56"},
     std::nullopt,
     "slope 99 is out of range: region 1 takes 3.7 to 25.9"},
    {"region 3 slope 99",
     header + "N-6,3,100,99,\n",
     {"N-6", "3", "100", "99", ""},
     std::nullopt,
     "slope 99 is out of range: region 3 takes 3.8 to 21.9"},

    // Just outside each bound.
    {"region 1 area low",
     header + "B,1,5.26,10,56\n",
     {"B", "1", "5.26", "10", "56"},
     std::nullopt,
     "area 5.26 is out of range: region 1 takes 5.27 to 360"},
    {"region 1 area high",
     header + "B,1,361,10,56\n",
     {"B", "1", "361", "10", "56"},
     std::nullopt,
     "area 361 is out of range: region 1 takes 5.27 to 360"},
    {"region 1 slope low",
     header + "B,1,100,3.6,56\n",
     {"B", "1", "100", "3.6", "56"},
     std::nullopt,
     "slope 3.6 is out of range: region 1 takes 3.7 to 25.9"},
    {"region 1 slope high",
     header + "B,1,100,26,56\n",
     {"B", "1", "100", "26", "56"},
     std::nullopt,
     "slope 26 is out of range: region 1 takes 3.7 to 25.9"},
    {"region 1 precip low",
     header + "B,1,100,10,51.9\n",
     {"B", "1", "100", "10", "51.9"},
     std::nullopt,
     "precip 51.9 is out of range: region 1 takes 52 to 60"},
    {"region 1 precip 61, which region 2 would take",
     header + "B,1,100,10,61\n",
     {"B", "1", "100", "10", "61"},
     std::nullopt,
     "precip 61 is out of range: region 1 takes 52 to 60"},
    {"region 2 area low",
     header + "B,2,2.07,10,60\n",
     {"B", "2", "2.07", "10", "60"},
     std::nullopt,
     "area 2.07 is out of range: region 2 takes 2.08 to 423"},
    {"region 2 area high",
     header + "B,2,424,10,60\n",
     {"B", "2", "424", "10", "60"},
     std::nullopt,
     "area 424 is out of range: region 2 takes 2.08 to 423"},
    {"region 2 slope low",
     header + "B,2,100,2.1,60\n",
     {"B", "2", "100", "2.1", "60"},
     std::nullopt,
     "slope 2.1 is out of range: " + r2_slope_range},
    {"region 2 slope high",
     header + "B,2,100,47.9,60\n",
     {"B", "2", "100", "47.9", "60"},
     std::nullopt,
     "slope 47.9 is out of range: " + r2_slope_range},
    {"region 2 precip low",
     header + "B,2,100,10,51.9\n",
     {"B", "2", "100", "10", "51.9"},
     std::nullopt,
     "precip 51.9 is out of range: region 2 takes 52 to 72"},
    {"region 2 precip high",
     header + "B,2,100,10,72.1\n",
     {"B", "2", "100", "10", "72.1"},
     std::nullopt,
     "precip 72.1 is out of range: region 2 takes 52 to 72"},
    {"region 3 area low",
     header + "B,3,3.6,10,\n",
     {"B", "3", "3.6", "10", ""},
     std::nullopt,
     "area 3.6 is out of range: region 3 takes 3.7 to 510"},
    {"region 3 area high",
     header + "B,3,511,10,\n",
     {"B", "3", "511", "10", ""},
     std::nullopt,
     "area 511 is out of range: region 3 takes 3.7 to 510"},
    {"region 3 slope low",
     header + "B,3,100,3.7,\n",
     {"B", "3", "100", "3.7", ""},
     std::nullopt,
     "slope 3.7 is out of range: region 3 takes 3.8 to 21.9"},
    {"region 3 slope high",
     header + "B,3,100,22,\n",
     {"B", "3", "100", "22", ""},
     std::nullopt,
     "slope 22 is out of range: region 3 takes 3.8 to 21.9"},

    // The other kinds of refused rows.
    {"region 4",
     header + "X,4,100,10,60\n",
     {"X", "4", "100", "10", "60"},
     std::nullopt,
     "region must be 1, 2 or 3, not \"4\""},
    {"region empty",
     header + "X,,100,10,60\n",
     {"X", "", "100", "10", "60"},
     std::nullopt,
     "region must be 1, 2 or 3, not empty"},
    {"region a word",
     header + "X,three,100,10,60\n",
     {"X", "three", "100", "10", "60"},
     std::nullopt,
     "region must be 1, 2 or 3, not \"three\""},
    {"area not a number",
     header + "X,3,12 sq mi,10,\n",
     {"X", "3", "12 sq mi", "10", ""},
     std::nullopt,
     "area \"12 sq mi\" is not a number"},
    {"slope inf",
     header + "X,3,100,inf,\n",
     {"X", "3", "100", "inf", ""},
     std::nullopt,
     "slope \"inf\" is not a number"},
    {"precip nan, a missing value",
     header + "X,2,100,10,nan\n",
     {"X", "2", "100", "10", "nan"},
     std::nullopt,
     "precip is empty, region 2 needs it"},
    {"precip empty in region 1",
     header + "X,1,100,10,\n",
     {"X", "1", "100", "10", ""},
     std::nullopt,
     "precip is empty, region 1 needs it"},
    {"area empty in region 3",
     header + "X,3,,10,\n",
     {"X", "3", "", "10", ""},
     std::nullopt,
     "area is empty, region 3 needs it"},
    {"a number too large for a float",
     header + "X,3,1e39,10,\n",
     {"X", "3", "1e39", "10", ""},
     std::nullopt,
     "area 1e39 is out of range: region 3 takes 3.7 to 510"},
    {"every reason of a row",
     header + "X,2,0,x,\n",
     {"X", "2", "0", "x", ""},
     std::nullopt,
     "area 0 is out of range: region 2 takes 2.08 to 423; slope \"x\" is not a number; "
     "precip is empty, region 2 needs it"},
    {"a row too short",
     header + "X,3,100,10\n",
     {"X", "3", "100", "10", ""},
     std::nullopt,
     "row has 4 fields, the header has 5"},
    {"a row of one field", header + "X\n", {"X", "", "", "", ""}, std::nullopt, "row has 1 field, the header has 5"},
    {"a row too long",
     header + "X,3,100,10,,extra\n",
     {"X", "3", "100", "10", ""},
     std::nullopt,
     "row has 6 fields, the header has 5"},

    // Layouts.
    {"quoted fields, a comma inside",
     header + "\"Mill Creek, upper\",\"1\",\"100\",\"10\",\"56\"\n",
     {"Mill Creek, upper", "1", "100", "10", "56"},
     Six{0.91, 0.2141, 3.868, 0, 0, 0},
     "ok"},
    {"quoted fields, doubled quotes and a line end inside",
     header + "\"6\"\" culvert\nnorth\",3,100,10,\n",
     {"6\" culvert\nnorth", "3", "100", "10", ""},
     Six{9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
     "ok"},
    {"blanks around numbers",
     header + "W,  3 , 100 ,\t10\t,\n",
     {"W", "  3 ", " 100 ", "\t10\t", ""},
     Six{9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
     "ok"},
    {"CR LF line ends",
     "site_id,region,area,slope,precip\r\nC,2,100,10,60\r\n",
     {"C", "2", "100", "10", "60"},
     Six{17.91, 5.092, 59.41, 15.71, 4.389, 52.99},
     "ok"},
    {"no line end after the row",
     header + "E,3,100,10,",
     {"E", "3", "100", "10", ""},
     Six{9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
     "ok"},
    {"extra columns passed through",
     "basin,site_id,region,notes,area,slope,precip,code\n"
     "Kell,K,3,\"upstream, left bank\",100,10,,007\n",
     {"Kell", "K", "3", "upstream, left bank", "100", "10", "", "007"},
     Six{9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
     "ok"},
    {"columns out of order",
     "precip,slope,area,region,site_id\n60,10,100,2,O\n",
     {"60", "10", "100", "2", "O"},
     Six{17.91, 5.092, 59.41, 15.71, 4.389, 52.99},
     "ok"},
    {"out of order, CR LF and a byte order mark",
     "\xEF\xBB\xBFslope,site_id,precip,area,region\r\n99,BOM,55,10,2\r\n",
     {"99", "BOM", "55", "10", "2"},
     Six{1.381, 0.3877, 4.638, none, none, none},
     "ok"},
};

// Reads comma-separated text back into records, and stops at the first status that is not a
// record, be it the end or an error. Malformed output therefore shows up as too few records, which
// is why callers check the count before they index.
std::vector<std::vector<std::string>> records_of(const std::string& csv) {
  memory_input device(csv);
  csv_reader reader(device);
  // Made without a delimiter argument, so only output written with commas is parsed through this
  // helper; the semicolon and tab cases compare the raw bytes instead.
  csv_record record;
  // The one record object is filled again by each call of next, so the fields are copied into
  // strings of their own before the following record is read.
  std::vector<std::vector<std::string>> records;
  while (reader.next(record) == csv_status::record) records.emplace_back(record.fields.begin(), record.fields.end());
  return records;
}

std::vector<std::string> header_fields_of(const std::string& input) {
  // The expected names come from the case's own first line, so a layout is written down once only.
  // An input without any record makes at() throw, which fails the test instead of reading past the
  // vector.
  std::vector<std::string> fields = records_of(input).at(0);
  fields.insert(fields.end(), result_names.begin(), result_names.end());
  return fields;
}

// A result as written: the shortest decimal of a float, within 4 figures of
// the table.
void expect_result(const std::string& text, double want, const char* what) {
  // NaN compares unequal to everything, itself included, so the missing result has to be
  // recognized with isnan before any comparison of values.
  if (std::isnan(want)) {
    EXPECT_EQ(text, "") << what;
    return;
  }
  // Parsed as a float and not a double, since the text is meant to be the shortest that gives back
  // that float. A double would keep digits the float does not have, and the rewriting below would
  // then not reproduce the text.
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "9.185x" would parse as 9.185 with one byte left over. In a
  // helper an ASSERT returns from the helper alone, so the checks of the other columns still run.
  ASSERT_TRUE(error == std::errc{} && end == text.data() + text.size()) << what << " [" << text << "]";
  char shortest[shortest_room];
  // Writing the parsed value again must give the same characters. A text such as 0.500 has the
  // right value but fails here, because 0.5 is shorter.
  EXPECT_EQ(std::string(shortest, write_shortest(shortest, value)), text) << what;
  expect_4_figures(value, want, what);
}

// Checks the fields passed through, the six estimates and the status of one output record. The
// note and p_zero, the last two columns, count towards the width here but their contents are left
// to the test of exact output.
void expect_row(const std::vector<std::string>& got, const RowCase& c) {
  // Checked first, and as an ASSERT, because the indexing that follows relies on it: five input
  // columns and nine result names make 14 fields, with the results starting at index 5.
  ASSERT_EQ(got.size(), c.fields.size() + result_names.size());
  for (std::size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(got[i], c.fields[i]) << "field " << i;
  const std::string* results = &got[c.fields.size()];
  if (c.results) {
    const Six& w = *c.results;
    expect_result(results[0], w.q72, "q72");
    expect_result(results[1], w.q72lo, "q72_lo");
    expect_result(results[2], w.q72hi, "q72_hi");
    expect_result(results[3], w.q710, "q710");
    expect_result(results[4], w.q710lo, "q710_lo");
    expect_result(results[5], w.q710hi, "q710_hi");
  } else {
    // A refused row must have all six estimates empty: a value left over from the row before it
    // would show here when the cases are joined into one file.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(results[i], "") << result_names[i];
  }
  EXPECT_EQ(results[6], c.status);
}

// Each case in a run of its own, so that one row's counts can be checked exactly: a single row is
// either estimated or refused.
TEST(RunBatch, RowTable) {
  for (const RowCase& c : row_cases) {
    SCOPED_TRACE(c.what);
    memory_input input(c.input);
    memory_output output;
    const batch_outcome outcome = run_batch(input, output, in_format(batch_format::csv));
    // In the body of a test an ASSERT ends the whole test, so the cases after a failing one are
    // not run; the EXPECTs below let the loop go on. The trace set above tells which case it was.
    ASSERT_EQ(outcome.stop, batch_stop::finished);
    EXPECT_EQ(outcome.rows, 1);
    EXPECT_EQ(outcome.estimated, c.results ? 1 : 0);
    EXPECT_EQ(outcome.refused, c.results ? 0 : 1);

    const std::vector<std::vector<std::string>> records = records_of(output.bytes);
    // The output's header and one row. The case with a line end inside its quoted site_id must
    // still come back as one record, which it does only if the writer quotes that field again.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], header_fields_of(c.input));
    expect_row(records[1], c);
  }
}

// The same cases, written as JSON Lines from CSV input. The figures are left to the CSV test; here
// it is the shape that counts: one line, the keys and their order, and the type of each value.
TEST(RunBatch, RowTableAsJsonLines) {
  for (const RowCase& c : row_cases) {
    SCOPED_TRACE(c.what);
    memory_input input(c.input);
    memory_output output;
    ASSERT_EQ(run_batch(input, output, in_format(batch_format::jsonl)).stop, batch_stop::finished);
    ASSERT_FALSE(output.bytes.empty());
    ASSERT_EQ(output.bytes.back(), '\n');
    // The first line feed must also be the last byte. The site_id "6" culvert", line end, "north"
    // would break this if its line end were written raw and not as an escape.
    ASSERT_EQ(output.bytes.find('\n'), output.bytes.size() - 1) << "one line";
    const nlohmann::json row = nlohmann::json::parse(output.bytes);

    // The keys in order: the input's columns, the results, the status.
    const std::vector<std::string> names = header_fields_of(c.input);
    // The parsed object tells which keys there are but not how they were ordered in the text, so
    // the check is made in two parts: the set of keys here, their order by searching the text
    // further down.
    std::vector<std::string> keys;
    for (const auto& item : row.items()) keys.push_back(item.key());
    // nlohmann::json orders its object keys; compare as sets, then the text order.
    std::vector<std::string> sorted_names = names;
    std::sort(sorted_names.begin(), sorted_names.end());
    EXPECT_EQ(keys, sorted_names);
    std::size_t at = 0;
    for (const std::string& name : names) {
      // Each search starts where the key before was found, so a key written too early is not
      // found. The name is dumped to get its quotes and escapes as they stand in the text, and the
      // colon tells a key from a value with the same characters.
      const std::size_t found = output.bytes.find(nlohmann::json(name).dump() + ":", at);
      ASSERT_NE(found, std::string::npos) << name;
      at = found;
    }

    // The input fields as strings, exactly as read (rows of the wrong width
    // are the writer's test).
    if (c.status.rfind("row has ", 0) != 0) {
      for (std::size_t i = 0; i < c.fields.size(); ++i) {
        // Input fields stay strings even when they look like numbers. The code column's 007 would
        // lose its zeros as a JSON number, and "  3 " its blanks.
        ASSERT_TRUE(row[names[i]].is_string()) << names[i];
        EXPECT_EQ(row[names[i]], c.fields[i]) << names[i];
      }
    }
    for (int i = 0; i < 6; ++i) {
      const nlohmann::json& value = row[result_names[i]];
      // The optional is tested before it is read, as reading an empty one is undefined. Both ways
      // of having no estimate end in null: a refused row, and a `none` within a row that was
      // estimated.
      if (c.results && !std::isnan(in_order(*c.results)[i])) {
        ASSERT_TRUE(value.is_number()) << result_names[i];
      } else {
        EXPECT_TRUE(value.is_null()) << result_names[i];
      }
    }
    EXPECT_EQ(row["status"], c.status);
  }
}

TEST(RunBatch, AllRowsInOneRunKeepTheirOrder) {
  // Every row of the table under the common header, in one file: one output
  // row each, in input order, none taking anything from the row before.
  std::string input = header;
  // Pointers into row_cases, which is constant and so does not move its elements. Their positions
  // here give the order in which the output rows are expected.
  std::vector<const RowCase*> cases;
  for (const RowCase& c : row_cases) {
    // Asking rfind to start at position 0 makes it a test for a prefix. Cases with a header of
    // their own (other column orders, CR LF, a byte order mark) are left out, since their rows
    // would mean something else under the common header.
    if (c.input.rfind(header, 0) != 0) continue;
    input += c.input.substr(header.size());
    // A case may end without a line end, as "E,3,100,10," does. One is added so that a row
    // appended after it begins on its own line and does not continue its last field.
    if (input.back() != '\n') input += '\n';
    cases.push_back(&c);
  }
  memory_input device(input, 7);  // small reads: rows fall across refills
  memory_output output;
  const batch_outcome outcome = run_batch(device, output, in_format(batch_format::csv));
  ASSERT_EQ(outcome.stop, batch_stop::finished);
  EXPECT_EQ(outcome.rows, long(cases.size()));
  // Every row ends up as one or the other, so the two counts must add up to the rows read; a row
  // counted twice or not at all breaks the sum.
  EXPECT_EQ(outcome.estimated + outcome.refused, outcome.rows);

  const std::vector<std::vector<std::string>> records = records_of(output.bytes);
  ASSERT_EQ(records.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i]->what);
    // Output record 0 is the header, so case i is compared with record i + 1.
    expect_row(records[i + 1], *cases[i]);
  }
}

// The reader's and the output's buffers, however small, change no byte of
// the output and nothing of the outcome: records and output rows then
// cross the buffers' ends.
TEST(RunBatch, BufferSizesChangeNothingWritten) {
  std::string input = header;
  for (const RowCase& c : row_cases) {
    if (c.input.rfind(header, 0) != 0) continue;
    input += c.input.substr(header.size());
    if (input.back() != '\n') input += '\n';
  }
  // The run with default buffers is the reference. It is compared with the others byte for byte,
  // so this test needs no expected figures of its own.
  memory_input whole_in(input);
  memory_output whole_out;
  const batch_outcome whole = run_batch(whole_in, whole_out, in_format(batch_format::csv));
  ASSERT_EQ(whole.stop, batch_stop::finished);
  // Four and seven bytes are shorter than any row of estimates, so rows cross the buffer's end
  // many times; 64 is near the length of a row, and 16384 holds many rows at once.
  for (const std::size_t size : {std::size_t{4}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 14}) {
    batch_options options = in_format(batch_format::csv);
    options.buffer_bytes = size;
    // The device hands out at most five bytes at a time, which divides none of the buffer sizes
    // evenly, so the ends of reads and the ends of buffers fall at differing places in the rows.
    memory_input small_in(input, 5);
    memory_output small_out;
    const batch_outcome small = run_batch(small_in, small_out, options);
    EXPECT_EQ(small_out.bytes, whole_out.bytes) << size;
    EXPECT_EQ(small.stop, whole.stop);
    EXPECT_EQ(small.rows, whole.rows);
    EXPECT_EQ(small.estimated, whole.estimated);
  }
}

TEST(RunBatch, ExactOutput) {
  // Four rows for four kinds of output: zero results with a note and a p_zero, a result that does
  // not apply, a refused region, and a refused row whose input quotes are not needed and so are
  // not written again.
  const std::string input = header +
                            "Z,1,5.27,3.7,52\n"
                            "N,2,10,99,55\n"
                            "R,4,1,1,1\n"
                            "\"Q\",\"a\",x,,\n";
  memory_input csv_in(input);
  memory_output csv_out;
  ASSERT_EQ(run_batch(csv_in, csv_out, in_format(batch_format::csv)).stop, batch_stop::finished);
  const std::string lines = csv_out.bytes;
  // The search matches the line feed before the N, and adding 1 steps over it. The text before
  // n_row is then the header and row Z, line ends included.
  const std::size_t n_row = lines.find("\nN,") + 1;
  // Region 1's zero-flow probability at area 5.27, slope 3.7, precip 52, as
  // the equations' trace gives it (its value is the models' tests' to check),
  // in shortest digits by std::to_chars.
  estimate_trace trace;
  // The arguments are those of row Z, as floats. Only the trace is used: the probability it holds
  // is written with to_chars and set into the expected text.
  estimate(region_id::one, site_characteristics{5.27f, 3.7f, 52.0f}, &trace);
  char p_zero_digits[32];
  const std::string p_zero_text(p_zero_digits,
                                std::to_chars(p_zero_digits, p_zero_digits + 32, trace.zero_flow_probability).ptr);
  EXPECT_EQ(lines.substr(0, n_row),
            "site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n"
            "Z,1,5.27,3.7,52,0,0,0,0,0,0,ok,"
            "\"Q(7,2) and Q(7,10) are zero: zero-flow probability 0.63 exceeds 0.5\"," +
                p_zero_text + "\n");
  // The not-applicable slope: Q(7,10) and its limits not estimated.
  const std::string n_line = lines.substr(n_row, lines.find('\n', n_row) + 1 - n_row);
  // Only the end of this line is fixed. Four commas before ok enclose three empty fields, which
  // are q710 and its two limits; the comma after the note leaves p_zero empty.
  EXPECT_TRUE(n_line.ends_with(",,,,ok,\"Q(7,10) not estimated: slope given as 99 (not applicable)\",\n")) << n_line;
  // From row R to the end of the output, so anything written after the last row would fail too.
  // The region is judged before the rest: Q's area x is no number either, but its status speaks of
  // the region alone.
  EXPECT_EQ(lines.substr(lines.find("\nR,") + 1),
            "R,4,1,1,1,,,,,,,\"region must be 1, 2 or 3, not \"\"4\"\"\",,\n"
            "Q,a,x,,,,,,,,,\"region must be 1, 2 or 3, not \"\"a\"\"\",,\n");

  memory_input jsonl_in(input);
  memory_output jsonl_out;
  ASSERT_EQ(run_batch(jsonl_in, jsonl_out, in_format(batch_format::jsonl)).stop, batch_stop::finished);
  const std::string& json = jsonl_out.bytes;
  EXPECT_EQ(json.substr(0, json.find('\n') + 1),
            "{\"site_id\":\"Z\",\"region\":\"1\",\"area\":\"5.27\",\"slope\":\"3.7\",\"precip\":\"52\","
            "\"q72\":0,\"q72_lo\":0,\"q72_hi\":0,\"q710\":0,\"q710_lo\":0,\"q710_hi\":0,\"status\":\"ok\","
            "\"note\":\"Q(7,2) and Q(7,10) are zero: zero-flow probability 0.63 exceeds 0.5\",\"p_zero\":" +
                p_zero_text + "}\n");
  // The JSON counterpart of the empty CSV fields: a result that was not estimated and p_zero are
  // null, while the note, being text, is an empty string.
  EXPECT_EQ(json.substr(json.find("{\"site_id\":\"R\"")),
            "{\"site_id\":\"R\",\"region\":\"4\",\"area\":\"1\",\"slope\":\"1\",\"precip\":\"1\","
            "\"q72\":null,\"q72_lo\":null,\"q72_hi\":null,\"q710\":null,\"q710_lo\":null,\"q710_hi\":null,"
            "\"status\":\"region must be 1, 2 or 3, not \\\"4\\\"\",\"note\":\"\",\"p_zero\":null}\n"
            "{\"site_id\":\"Q\",\"region\":\"a\",\"area\":\"x\",\"slope\":\"\",\"precip\":\"\","
            "\"q72\":null,\"q72_lo\":null,\"q72_hi\":null,\"q710\":null,\"q710_lo\":null,\"q710_hi\":null,"
            "\"status\":\"region must be 1, 2 or 3, not \\\"a\\\"\",\"note\":\"\",\"p_zero\":null}\n");
}

TEST(RunBatch, RowByRowForATerminal) {
  const std::string input = header + "A,3,100,10,\nB,4,1,1,\n";
  memory_input blocks_in(input);
  memory_output blocks;
  ASSERT_EQ(run_batch(blocks_in, blocks, in_format(batch_format::csv)).stop, batch_stop::finished);
  // The input comes in one read and the output fits in the buffer, so all of it goes out at the
  // flush before the read that finds the end. The flushes made with an empty buffer must not count
  // as writes.
  EXPECT_EQ(blocks.writes, 1u);
  memory_input rows_in(input);
  memory_output rows;
  ASSERT_EQ(run_batch(rows_in, rows, in_format(batch_format::csv, true)).stop, batch_stop::finished);
  // Region 4 makes row B a refused row; it is flushed like an estimated one.
  EXPECT_EQ(rows.writes, 3u);  // the header, then each row
  EXPECT_EQ(rows.bytes, blocks.bytes);
}

TEST(RunBatch, HeaderOnlyAndBlankLines) {
  memory_input only_header(header);
  memory_output out1;
  const batch_outcome headed_only = run_batch(only_header, out1, in_format(batch_format::csv));
  EXPECT_EQ(headed_only.stop, batch_stop::finished);
  EXPECT_EQ(headed_only.rows, 0);
  // With no rows at all the header line is still written, so the output is a valid CSV file with
  // its columns named.
  EXPECT_EQ(out1.bytes, "site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n");

  // Blank lines before the header, after it, between the rows and at the end. None is a row: the
  // count below is 2, one estimated and one refused for region 9.
  memory_input blanks("\n" + header + "\nA,3,100,10,\n\n\nB,9,1,1,\n\n");
  memory_output out2;
  const batch_outcome two = run_batch(blanks, out2, in_format(batch_format::csv));
  EXPECT_EQ(two.stop, batch_stop::finished);
  EXPECT_EQ(two.rows, 2);
  EXPECT_EQ(two.estimated, 1);
  EXPECT_EQ(two.refused, 1);
}

// An input that must end in a file error, with the exact message a user sees. A changed wording
// has to be changed here too.
struct FileErrorCase {
  const char* what;
  std::string input;
  // Counted from 1, and blank or empty lines count. For an open quote it is the line where the
  // quoted field opens, not the one where the input ends.
  long line;
  std::string message;
  // Data rows written before the error, the header not counted. Zero stands for an error found
  // before the output header is written, so that the output is empty; an error in the first data
  // row would leave a header there and does not fit this table.
  std::size_t rows_written;
};

const std::vector<FileErrorCase> file_error_cases = {
    {"empty input", "", 1, "no header row: the input is empty", 0},
    {"blank lines only", "\n\r\n\n", 1, "no header row: the input is empty", 0},
    {"empty rows only", "\n,,,\r\n\"\"\n", 1, "no header row: the input has only empty rows", 0},
    {"a column missing", "site,region,area,slope,precip\n", 1,
     "the header lacks the column site_id; it has the columns \"site\", \"region\", \"area\", \"slope\", \"precip\"",
     0},
    {"columns missing", "site_id,region,area\nA,1,2\n", 1,
     "the header lacks the column slope; it has the columns \"site_id\", \"region\", \"area\"", 0},
    {"names are whole words", "site,regions,areas,slope_,precip\n", 1,
     "the header lacks the columns site_id, region, area, slope; it has the columns \"site\", \"regions\", "
     "\"areas\", \"slope_\", \"precip\"; --column region=regions --column area=areas --column slope=slope_ would "
     "read them",
     0},
    {"a name in another case is the same name", "site_id,region,area,slope,precip,Area\n", 1,
     "columns \"area\" and \"Area\" are the same name (names match ignoring case and the blanks around them)", 0},
    {"a name with blanks around it is the same name", "site_id,region,area,slope,precip,x,\t x \n", 1,
     "columns \"x\" and \"\t x \" are the same name (names match ignoring case and the blanks around them)", 0},
    {"a result column in another case", "site_id,region,area,slope,precip, Q710_Hi\n", 1,
     "column \" Q710_Hi\" is the name of a result column", 0},
    {"blanks inside a name count", "site_id,region,area,sl ope,precip\n", 1,
     "the header lacks the column slope; it has the columns \"site_id\", \"region\", \"area\", \"sl ope\", \"precip\"; "
     "--column 'slope=sl ope' would read \"sl ope\" as slope",
     0},
    {"all-empty records before the header are skipped", ",,,\n\"\",\n" + header + "A,3,100,10,\n\"B\n", 5,
     "unterminated quote: the quoted field that opens here never closes", 1},
    {"the header after blank lines", "\n\nsite_id,area\n", 3,
     "the header lacks the columns region, slope; it has the columns \"site_id\", \"area\"", 0},
    {"a column twice", "site_id,region,area,slope,precip,area\n", 1, "column \"area\" appears twice in the header", 0},
    {"an extra column twice", "site_id,x,region,area,slope,precip,x\n", 1, "column \"x\" appears twice in the header",
     0},
    {"a result column in the input", "site_id,region,area,slope,precip,q72_lo\n", 1,
     "column \"q72_lo\" is the name of a result column", 0},
    {"a status column in the input", "site_id,region,area,slope,precip,status\n", 1,
     "column \"status\" is the name of a result column", 0},
    {"unterminated quote in the header", "site_id,\"region\n", 1,
     "unterminated quote: the quoted field that opens here never closes", 0},
    {"unterminated quote after good rows", header + "A,3,100,10,\nB,3,100,10,\nC,\"3,100,10,\n\nD,1,2,3,4\n", 4,
     "unterminated quote: the quoted field that opens here never closes", 2},
    {"text after a closing quote", header + "A,3,100,10,\n\"B\" x,3,100,10,\n", 3,
     "text after a closing quote (a double quote inside a quoted field is written twice)", 1},
};

TEST(RunBatch, FileErrors) {
  for (const FileErrorCase& c : file_error_cases) {
    SCOPED_TRACE(c.what);
    memory_input input(c.input);
    memory_output output;
    const batch_outcome outcome = run_batch(input, output, in_format(batch_format::csv));
    EXPECT_EQ(outcome.stop, batch_stop::file_error);
    EXPECT_EQ(outcome.line, c.line);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.rows, long(c.rows_written));
    // The rows before the error are written, header first; nothing after.
    const std::vector<std::vector<std::string>> records = records_of(output.bytes);
    // One more than the rows because of the output's header, and none at all when the header was
    // refused: find_columns runs before the writer is given the header.
    EXPECT_EQ(records.size(), c.rows_written == 0 ? 0 : c.rows_written + 1);
  }
}

TEST(RunBatch, ReadFailure) {
  // The last row is cut off in the middle of its area. Read as a row, it would be counted and
  // refused for having 3 fields; the checks below show that it is dropped instead.
  memory_input input(header + "A,3,100,10,\nB,3,1");
  input.fail_at_end();
  memory_output output;
  const batch_outcome outcome = run_batch(input, output, in_format(batch_format::csv));
  EXPECT_EQ(outcome.stop, batch_stop::read_error);
  EXPECT_EQ(outcome.line, 3);
  EXPECT_EQ(outcome.rows, 1);
  EXPECT_EQ(records_of(output.bytes).size(), 2u);
}

TEST(RunBatch, WriteFailureStopsTheRun) {
  // Enough rows to fill the output block several times.
  std::string input = header;
  for (int i = 0; i < 40000; ++i) input += "S,3,100,10,\n";
  memory_input device(input);
  // The device takes 1000 bytes and then fails, well within the first block that is handed on.
  memory_output output(1000);
  const batch_outcome outcome = run_batch(device, output, in_format(batch_format::csv));
  EXPECT_EQ(outcome.stop, batch_stop::write_error);
  // The run must give up early. The output is noticed as failed after a row or before a read, and
  // from then on no more rows are taken, so fewer than 40000 are counted.
  EXPECT_LT(outcome.rows, 40000);
  EXPECT_EQ(output.bytes.size(), 1000u);

  // A single short row stays in the buffer until the input is read to its end, so the failure
  // shows only when the buffer is handed on. The reading itself ended well, and finish() must
  // still report the write error.
  memory_input small(header + "S,3,100,10,\n");
  memory_output full(0);
  EXPECT_EQ(run_batch(small, full, in_format(batch_format::jsonl)).stop, batch_stop::write_error);
}

// What spreadsheets and pandas write: names in any case with blanks around
// them, whole regions with a point, other delimiters, empty rows, a carriage
// return at the very end.
struct SpreadsheetCase {
  const char* what;
  std::string input;
  char delimiter;
  // The output must begin with this text. It stops where the digits of an estimated row would
  // start, since those are compared separately with the results of the plain file.
  std::string output;  // CSV, with the same delimiter
  // The refused rows are not listed, because they follow as rows less estimated. Skipped records
  // are in neither count.
  long rows, estimated, skipped;
};

// The results of region 3's area 100, slope 10, as the plain file gives them.
std::string r3_results() {
  // The results are taken from a run and not typed in: the table then tests that a layout changes
  // nothing about the figures, whatever they are, while their values are checked by the table of
  // rows.
  memory_input input(header + "A,3,100,10,\n");
  memory_output output;
  run_batch(input, output, in_format(batch_format::csv));
  const std::string row = output.bytes.substr(output.bytes.find("\nA,3,100,10,,") + 14);
  return row.substr(0, row.size() - 6);  // less ",ok,,\n"
}

// Rows that are estimated all have region 3, area 100 and slope 10, since the test looks for that
// one set of results in the output. A case with another site would need a different search.
const std::vector<SpreadsheetCase> spreadsheet_cases = {
    {"names in other cases and with blanks, kept as given", "Site_ID, Region ,AREA,Slope,\tprecip\nA,3,100,10,\n", ',',
     "Site_ID, Region ,AREA,Slope,\tprecip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n"
     "A,3,100,10,,",
     1, 1, 0},
    {"region 3.0 and 3.", header + "A,3.0,100,10,\nB, 3. ,100,10,\n", ',', "", 2, 2, 0},
    {"region 3.5 is shown as given", header + "A, 3.5 ,100,10,\n", ',',
     "site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n"
     "A, 3.5 ,100,10,,,,,,,,\"region must be 1, 2 or 3, not \"\"3.5\"\"\",,\n",
     1, 0, 0},
    {"semicolons", "site_id;region;area;slope;precip\n\"A;1\";3;100;10;\n", ';',
     "site_id;region;area;slope;precip;q72;q72_lo;q72_hi;q710;q710_lo;q710_hi;status;note;p_zero\n"
     "\"A;1\";3;100;10;;",
     1, 1, 0},
    {"a comma is no delimiter then", "site_id;region;area;slope;precip\nA,1;3;100;10;x,y\n", ';',
     "site_id;region;area;slope;precip;q72;q72_lo;q72_hi;q710;q710_lo;q710_hi;status;note;p_zero\n"
     "A,1;3;100;10;x,y;",
     1, 1, 0},
    {"tabs", "site_id\tregion\tarea\tslope\tprecip\r\nA B\t3\t100\t10\t\r\n", '\t',
     "site_id\tregion\tarea\tslope\tprecip\tq72\tq72_lo\tq72_hi\tq710\tq710_lo\tq710_hi\tstatus\tnote\tp_zero\n"
     "A B\t3\t100\t10\t\t",
     1, 1, 0},
    {"rows with all fields empty are skipped and counted", header + ",,,,\nA,3,100,10,\n\"\",,\"\",,\n,,\n", ',', "", 1,
     1, 3},
    {"a row with one field filled is a row", header + ",,,,x\n", ',', "", 1, 0, 0},
    {"a carriage return at the very end, unquoted", header + "A,3,100,10,\r", ',', "", 1, 1, 0},
    {"a carriage return at the very end, quoted", header + "A,3,100,10,\"\"\r", ',', "", 1, 1, 0},
    {"a carriage return at the very end, quoted id", "region,area,slope,precip,site_id\r\n3,100,10,,\"x\"\r", ',',
     "region,area,slope,precip,site_id,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n3,100,10,,x,", 1, 1,
     0},
};

TEST(RunBatch, WhatSpreadsheetsAndPandasWrite) {
  for (const SpreadsheetCase& c : spreadsheet_cases) {
    // With one byte per read, a carriage return and the line feed after it arrive apart, as does a
    // carriage return that ends the input, so the reader cannot decide by looking ahead in its
    // buffer. The other size delivers the whole file at once.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << c.what << ", chunks of " << chunk);
      memory_input input(c.input, chunk);
      memory_output output;
      batch_options options;
      options.delimiter = c.delimiter;
      const batch_outcome outcome = run_batch(input, output, options);
      ASSERT_EQ(outcome.stop, batch_stop::finished) << outcome.message;
      EXPECT_EQ(outcome.rows, c.rows);
      EXPECT_EQ(outcome.estimated, c.estimated);
      EXPECT_EQ(outcome.refused, c.rows - c.estimated);
      // Records whose fields are all empty, whatever their width: ",," is skipped under a header
      // of five columns, although as a row it would be refused for its 3 fields.
      EXPECT_EQ(outcome.skipped, c.skipped);
      EXPECT_TRUE(output.bytes.starts_with(c.output)) << output.bytes;
      // Every estimated row is region 3's 100, 10 (or refused): the results
      // come out as they do for the plain file.
      const std::string results = r3_results();
      std::size_t ok_rows = 0;
      // Each search starts one byte after the last match, so the loop moves on and ends when
      // nothing more is found. The count is the number of rows with exactly these results.
      for (std::size_t at = 0; (at = output.bytes.find(results, at)) != std::string::npos; ++at) ++ok_rows;
      // The text searched for has commas between its six results. With semicolons or tabs the same
      // digits are joined differently and would not be found, so the count is checked for comma
      // files only.
      if (c.delimiter == ',') {
        EXPECT_EQ(ok_rows, std::size_t(c.estimated));
      }
    }
  }
}

TEST(RunBatch, JsonKeysThatBecomeTheSame) {
  struct Case {
    const char* what;
    std::string extra;  // two more header names
    std::string message;
  };
  // Two names clash when replacing their invalid bytes gives the same text: a with FF and a with
  // FE both become a and U+FFFD. In the last case E2 82, the start of a three-byte sequence, is
  // replaced by one U+FFFD and not two, so it equals the lone C0. Columns are counted from 1,
  // hence 6 and 7 after the five usual ones.
  const std::vector<Case> cases = {
      {"two invalid bytes", "a\xFF,a\xFE", "columns 6 and 7 become the same JSON key \"a\xEF\xBF\xBD\""},
      {"an invalid byte and U+FFFD itself", "b\xEF\xBF\xBD,b\x80",
       "columns 6 and 7 become the same JSON key \"b\xEF\xBF\xBD\""},
      {"a sequence cut short and a lone byte", "\xE2\x82,\xC0",
       "columns 6 and 7 become the same JSON key \"\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The data row is valid and as wide as the header, so the refusal can come from the names
    // alone, and the same input can be expected to finish as CSV.
    const std::string input = "site_id,region,area,slope,precip," + c.extra + "\nA,3,100,10,,1,2\n";
    memory_input as_json(input);
    memory_output json_out;
    const batch_outcome refused = run_batch(as_json, json_out, in_format(batch_format::jsonl));
    EXPECT_EQ(refused.stop, batch_stop::file_error);
    EXPECT_EQ(refused.line, 1);
    EXPECT_EQ(refused.message, c.message + " (bytes that are not UTF-8 become U+FFFD)");
    EXPECT_EQ(json_out.bytes, "");
    // CSV keeps the bytes as they are: the names stay apart.
    memory_input as_csv(input);
    memory_output csv_out;
    EXPECT_EQ(run_batch(as_csv, csv_out, in_format(batch_format::csv)).stop, batch_stop::finished);
  }
  // Distinct invalid sequences that stay apart are fine.
  memory_input apart(
      "site_id,region,area,slope,precip,a\xFF,\xFF"
      "a\nA,3,100,10,,1,2\n");
  memory_output out;
  // The position of the invalid byte keeps these names apart: one becomes a and U+FFFD, the other
  // U+FFFD and a. The literal is split before the second a because a hex escape takes in every hex
  // digit that follows, and a is one.
  EXPECT_EQ(run_batch(apart, out, in_format(batch_format::jsonl)).stop, batch_stop::finished);
}

// An input that hands out one line per read and notes, at each read, how
// many lines the output then holds.
class line_by_line final : public input_device {
 public:
  // Keeps a reference to the output, so the output must be declared before the input and outlive
  // it.
  line_by_line(std::string bytes, const memory_output& output) : bytes_(std::move(bytes)), output_(output) {}
  long read(char* into, std::size_t most) override {
    // Counted on entry, before any byte is handed over, so the number shows what the batch had
    // written by the time it asked for more. The read that finds the end adds an entry as well.
    lines_out.push_back(std::count(output_.bytes.begin(), output_.bytes.end(), '\n'));
    const std::size_t feed = bytes_.find('\n', at_);
    // Up to and including the next line feed, or the rest when there is none. Once all is handed
    // out the rest is 0 bytes, and returning 0 tells the reader that the input has ended.
    std::size_t take = (feed == std::string::npos ? bytes_.size() : feed + 1) - at_;
    // A line longer than the caller's buffer is spread over several reads, each with its own entry
    // in lines_out. The tests use short lines with the default buffers, so there one read is one
    // line.
    take = std::min(take, most);
    std::memcpy(into, bytes_.data() + at_, take);
    at_ += take;
    return static_cast<long>(take);
  }
  std::vector<long> lines_out;

 private:
  std::string bytes_;
  const memory_output& output_;
  std::size_t at_ = 0;
};

TEST(RunBatch, RowsAreHandedOnBeforeEachRead) {
  for (batch_format format : {batch_format::csv, batch_format::jsonl}) {
    memory_output output;
    line_by_line input(header + "A,3,100,10,\nB,4,1,1,\nC,3,100,10,\n", output);
    const batch_outcome outcome = run_batch(input, output, in_format(format));
    ASSERT_EQ(outcome.stop, batch_stop::finished);
    // Reads: the header, A, B, C, the end. Before the read after a row, the
    // row (and the CSV header with the first) is out.
    const long header_line = format == batch_format::csv ? 1 : 0;
    // For CSV this is 0, 1, 2, 3, 4 and for JSON Lines, which has no header line, 0, 0, 1, 2, 3. A
    // smaller number would mean that a finished row sat in the buffer while the batch waited for
    // input.
    EXPECT_EQ(input.lines_out, (std::vector<long>{0, header_line, header_line + 1, header_line + 2, header_line + 3}));
    // Five reads made five writes at most: none per field.
    EXPECT_LE(output.writes, 4u);
  }
}

TEST(RunBatch, AFailedWriteEndsTheReading) {
  // Room for the output header (81 bytes), not for row A.
  memory_output output(100);
  // More rows than will be read: B and C are there so that a batch reading on after the failure
  // would be seen to do so.
  line_by_line input(header + "A,3,100,10,\nB,3,100,10,\nC,3,100,10,\n", output);
  const batch_outcome outcome = run_batch(input, output, in_format(batch_format::csv));
  EXPECT_EQ(outcome.stop, batch_stop::write_error);
  // The device is filled to its limit, so row A is cut off in the middle. flushing_input finds the
  // failure when it flushes before the third read and returns 0 without asking this device, so the
  // reader takes it for the end of the input.
  EXPECT_EQ(output.bytes.size(), 100u);
  // The header and A were read; the write before reading B failed.
  EXPECT_EQ(input.lines_out.size(), 2u);
  // Row A counts as a row, although only part of it fitted: the rows are counted as they are
  // estimated, before the output is known to have failed.
  EXPECT_EQ(outcome.rows, 1);
}

// Each file error says why in `problem`, whatever names the file uses (a
// program acting on the reason never reads the message, which quotes them);
// with a limit on the row, the limit in the message is the one set.
TEST(RunBatch, EachFileErrorCarriesItsReason) {
  struct Case {
    const char* what;
    std::string input;
    batch_format format;
    file_problem problem;
    long line;
    // Last and with a default, so that the CSV cases can leave it out.
    batch_format input_format = batch_format::csv;
  };
  const std::string long_row = "A," + std::string(300, 'x') + ",3,100,10,\n";
  const std::string json_header = "{\"site_id\":\"A\",\"region\":3,\"area\":100,\"slope\":10}\n";
  // Strings with a NUL byte inside are built with an explicit length, since a plain literal would
  // be taken to end at the NUL: the line with a NUL for its value has 8 bytes, its line end
  // included.
  const std::vector<Case> cases = {
      {"empty", "", batch_format::csv, file_problem::no_header, 1},
      {"empty rows only", ",,\n", batch_format::csv, file_problem::no_header, 1},
      {"an open quote", header + "\"A\n", batch_format::csv, file_problem::unterminated_quote, 2},
      {"text after a quote", header + "\"A\"x\n", batch_format::csv, file_problem::text_after_quote, 2},
      {"a row too long", header + "A,3,100,10,\n" + long_row, batch_format::csv, file_problem::too_long, 3},
      {"a header too long", std::string(300, 'y') + "\n", batch_format::csv, file_problem::too_long, 1},
      {"a NUL byte", header + std::string(1, '\0'), batch_format::csv, file_problem::not_text, 2},
      {"UTF-16", "\xFF\xFEs", batch_format::csv, file_problem::utf16, 1},
      {"UTF-32", std::string("\0\0\xFE\xFF", 4), batch_format::csv, file_problem::utf32, 1},
      {"a result column", "site_id,region,area,slope,precip,q72\n", batch_format::csv, file_problem::result_column, 1},
      // The names themselves hold the words of other messages.
      {"a name twice that reads like a key clash", "become the same JSON key,become the same JSON key\n",
       batch_format::jsonl, file_problem::name_twice, 1},
      {"names that differ in case",
       "site_id,region,area,slope,precip,is the name of a result column,"
       "IS THE NAME OF A RESULT COLUMN\n",
       batch_format::csv, file_problem::name_twice, 1},
      {"a column missing", "appears twice in the header,region,area,slope,precip\n", batch_format::csv,
       file_problem::columns_missing, 1},
      {"two keys the same", "site_id,region,area,slope,precip,a\xFF,a\xFE\n", batch_format::jsonl,
       file_problem::json_keys, 1},
      // JSON Lines input.
      {"JSON Lines, empty", "\n \n", batch_format::csv, file_problem::no_header, 1, batch_format::jsonl},
      {"JSON Lines, a line too long", json_header + "{\"site_id\":\"" + std::string(300, 'x') + "\"}\n",
       batch_format::csv, file_problem::too_long, 2, batch_format::jsonl},
      {"JSON Lines, not an object", json_header + "\n[1]\n", batch_format::csv, file_problem::not_json, 3,
       batch_format::jsonl},
      {"JSON Lines, a NUL byte", json_header + std::string("{\"a\":\0}\n", 8), batch_format::jsonl,
       file_problem::not_json, 2, batch_format::jsonl},
      {"JSON Lines, nested too deep", "{\"a\":" + std::string(70, '[') + "\n", batch_format::csv,
       file_problem::nested_too_deep, 1, batch_format::jsonl},
      {"JSON Lines, a column missing", "{\"site_id\":\"A\",\"region\":3,\"area\":100}\n", batch_format::jsonl,
       file_problem::columns_missing, 1, batch_format::jsonl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory_input input(c.input);
    memory_output output;
    batch_options options;
    options.format = c.format;
    options.input_format = c.input_format;
    // Well below the 300 characters of the cases that are to be too long, and above the length of
    // every other line here. A new case longer than this would be refused for its length and not
    // for the reason it is meant to test.
    options.max_line = 200;
    const batch_outcome outcome = run_batch(input, output, options);
    EXPECT_EQ(outcome.stop, batch_stop::file_error);
    EXPECT_EQ(outcome.problem, c.problem);
    EXPECT_EQ(outcome.line, c.line);
    if (c.problem == file_problem::too_long) {
      // One limit for both readers.
      EXPECT_EQ(outcome.message, c.input_format == batch_format::csv
                                     ? "a row longer than 200 bytes starts on this line (--max-line sets that limit)"
                                     : "the line is longer than 200 bytes (--max-line sets that limit)");
    }
  }
  // A run that finishes has no reason.
  memory_input input(header + "A,3,100,10,\n");
  memory_output output;
  EXPECT_EQ(run_batch(input, output, in_format(batch_format::csv)).problem, file_problem::none);
}

// A row wider than the header is refused by its count of fields, and its
// extra fields, however many, never reach the output; a row of the header's
// width whose extra "fields" are only in a quoted one is an ordinary row.
TEST(RunBatch, ARowWiderThanTheHeaderIsCountedNotKept) {
  // Each comma begins one more field: five fields and 100000 commas make 100005, the last of them
  // holding the tail.
  const std::string wide = "X,4,100,10,60" + std::string(100000, ',') + "tail\n";
  memory_input input(header + wide + "\"a,b\",4,1,2,3\n");
  memory_output output;
  const batch_outcome outcome = run_batch(input, output, in_format(batch_format::csv));
  EXPECT_EQ(outcome.stop, batch_stop::finished);
  EXPECT_EQ(outcome.rows, 2);
  EXPECT_EQ(outcome.skipped, 0);
  const std::vector<std::vector<std::string>> records = records_of(output.bytes);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(records[1].begin(), records[1].begin() + 5),
            (std::vector<std::string>{"X", "4", "100", "10", "60"}));
  // The status is at index 11, after five input columns and six estimates. The wide row also has
  // region 4, but its width is judged first; the second row, whose extra comma is inside quotes,
  // has the right width and gets the message on its region.
  EXPECT_EQ(records[1][11], "row has 100005 fields, the header has 5");
  EXPECT_EQ(records[2][11], "region must be 1, 2 or 3, not \"4\"");
  // A row of empty fields, wider than the header, with a byte at its end is a
  // row, not an empty one.
  memory_input tail(header + ",,,,,,x\n");
  memory_output tail_out;
  const batch_outcome tailed = run_batch(tail, tail_out, in_format(batch_format::csv));
  // Six commas and an x are seven fields under a header of five. The five fields kept are all
  // empty, so the x must be noticed among those that are only counted, or the row would be skipped
  // as an empty one.
  EXPECT_EQ(tailed.rows, 1);
  EXPECT_EQ(tailed.skipped, 0);
}

// With nameless columns in the header: a row wider than the header is
// refused by its count (every field, the nameless columns' too), and only
// its fields under named columns are written; a row of the header's width
// with a value under a nameless column is refused for that value; a row of
// empty fields wider than the header with a byte in a field past it is a
// row, refused by its count.
TEST(RunBatch, WidthAndNamelessColumnsTogether) {
  // The header has seven fields, the second and the seventh without a name, and five columns are
  // left in the output. Every row has region 4 or no region, so a status that speaks of anything
  // else shows which check came first.
  memory_input input(
      "site_id,,region,area,slope,precip,\n"
      "X,,4,100,10,60,,,,tail\n"
      "Y,,4,100,10,60,x\n"
      ",,,,,,,,x\n"
      "Z,,4,100,10,60,\n");
  memory_output output;
  const batch_outcome outcome = run_batch(input, output, in_format(batch_format::csv));
  EXPECT_EQ(outcome.stop, batch_stop::finished);
  EXPECT_EQ(outcome.rows, 4);
  const std::vector<std::vector<std::string>> records = records_of(output.bytes);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(records[0].begin(), records[0].begin() + 6),
            (std::vector<std::string>{"site_id", "region", "area", "slope", "precip", "q72"}));
  // Five named columns and nine results make 14 fields, for the header and all rows alike: neither
  // the nameless columns nor the fields past the header's width may widen a row.
  for (const auto& record : records) EXPECT_EQ(record.size(), 5 + result_names.size());
  EXPECT_EQ(std::vector<std::string>(records[1].begin(), records[1].begin() + 5),
            (std::vector<std::string>{"X", "4", "100", "10", "60"}));
  EXPECT_EQ(records[1][11], "row has 10 fields, the header has 7");
  // Columns are numbered as they stand in the input, nameless ones included. The value is reported
  // because it has no column to go to in the output and would otherwise be lost without a word.
  EXPECT_EQ(records[2][11], "column 7 has no name in the header, yet holds \"x\"");
  EXPECT_EQ(records[3][11], "row has 9 fields, the header has 7");
  // The last row leaves both nameless fields empty and has the right width, so it is judged as an
  // ordinary row.
  EXPECT_EQ(records[4][11], "region must be 1, 2 or 3, not \"4\"");
}

}  // namespace

namespace {

// An input that raises the stop after handing on `before_stop` reads, each of
// `chunk` bytes, as a signal handler would while the batch works; the read
// after that fails as a read woken by the stop does.
class stopping_input final : public input_device {
 public:
  stopping_input(std::string bytes, std::size_t chunk, int before_stop, volatile std::sig_atomic_t& stop)
      : source_(std::move(bytes), chunk), before_stop_(before_stop), stop_(stop) {}
  long read(char* into, std::size_t most) override {
    // Compared before it is counted up, so with before_stop 0 the very first read raises the stop,
    // and with 3 it is the fourth. Earlier reads pass the source's bytes through.
    if (reads_++ == before_stop_) {
      stop_ = SIGTERM;
      // A failed read together with the stop. The batch has to look at the stop first and report
      // the interruption; by its status alone this would be a read error.
      return -1;
    }
    return source_.read(into, most);
  }

 private:
  memory_input source_;
  int before_stop_;
  int reads_ = 0;
  // The same variable that options.stop points at. It belongs to the test and must outlive the
  // run.
  volatile std::sig_atomic_t& stop_;
};

TEST(BatchStop, RowsReadBeforeTheStopAreWrittenWholeAndNoneAfter) {
  std::string input = header;
  // Each row, such as "S0,3,100,10,", has 13 bytes with its line end. After the header's 33 bytes
  // the rows thus end at bytes 46, 59, 72 and so on, up to 163.
  for (int i = 0; i < 10; ++i) input += "S" + std::to_string(i) + ",3,100,10,\n";
  struct Case {
    std::size_t chunk;
    int before_stop;  // reads handed on before the stop
  };
  // The comments follow from those lengths: 3 reads of 16 bytes are 48, which is the header, row
  // S0 and 2 bytes of S1; 4 reads are 64, two rows and 5 bytes; 59 single bytes end exactly with
  // row S1. Changing the header or the rows moves all these places.
  const Case cases[] = {
      {1 << 20, 0},  // before anything is read: not even the header
      {1 << 20, 1},  // everything read, the stop where the end would be
      {16, 3},       // 48 bytes: the header, a row, a row cut short
      {16, 4},       // 64 bytes: the header, two rows, one cut short
      {1, 20},       // the header cut short
      {1, 59},       // the header and two rows, to their last byte
  };
  // On one thread, and in blocks on three: every row taken is written.
  for (const int jobs : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "chunk " << c.chunk << ", stop before read " << c.before_stop << ", jobs "
                                      << jobs);
      // Every line whose line end was handed on, the header's included.
      const std::string handed_on = input.substr(0, std::min(input.size(), c.chunk * c.before_stop));
      const long whole_lines = std::count(handed_on.begin(), handed_on.end(), '\n');
      // A fresh flag for each case: one still set from the case before would stop the next run
      // before its first row.
      volatile std::sig_atomic_t stop = 0;
      stopping_input in(input, c.chunk, c.before_stop, stop);
      memory_output out;
      batch_options options;
      options.stop = &stop;
      // With three jobs the reading thread hands the rows after the header on to others, so rows
      // may still be under way when the stop comes. They must be finished and written before
      // run_batch returns.
      options.jobs = jobs;
      options.chunk_bytes = 16;  // shorter than the header
      const batch_outcome outcome = run_batch(in, out, options);
      EXPECT_EQ(outcome.stop, batch_stop::interrupted);
      // The threads start once the header is read, more than a chunk.
      EXPECT_EQ(outcome.threads.estimating, jobs > 1 && whole_lines > 0 ? jobs : 0);
      // The header is a whole line but not a row. The lower bound of 0 is for the cases that stop
      // before the header is complete, where whole_lines is 0 and the difference would be -1.
      EXPECT_EQ(outcome.rows, std::max(whole_lines - 1, 0L));
      EXPECT_EQ(outcome.estimated, outcome.rows);
      // One output line for each whole input line, header for header and row for row. The row cut
      // short by the stop must add nothing, not even as a refused row.
      EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end(), '\n'), whole_lines) << out.bytes;
      // A stop before the header is complete leaves the output empty, and back() on an empty
      // string is undefined. Otherwise the last byte must be a line end, so no row is left half
      // written.
      if (!out.bytes.empty()) {
        EXPECT_EQ(out.bytes.back(), '\n');
      }
    }
  }
}

}  // namespace
