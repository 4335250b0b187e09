// The batch's rules on values and on files as people's files are, in one
// table of runs of the built program: a slope of 99 in region 2 (Q(7,10)
// not estimated), the note where Q(7,10) exceeds Q(7,2), a result that is not
// finite refused, and the input side: a column mapping, missing-value
// markers, nameless columns, a file without precip, a header read with the
// wrong delimiter, JSON Lines input and the decimal comma.
//
// The expected results are the estimating core's 32-bit values (models/,
// called directly, not through the batch) in std::to_chars' shortest digits;
// the rest of each row is written out by hand.

#include <algorithm>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "models/estimates.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "usage_line.h"

namespace {

// A directory of its own for the run, removed with what is in it.
using q7est_test::Scratch;

std::string digits(float value) {
  if (std::isnan(value)) return "";
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string json_number(float value) { return std::isnan(value) ? "null" : digits(value); }

region_estimates core(int region, float area, float slope, float precip = 0.0f) {
  return estimate(static_cast<region_id>(region), site_characteristics{area, slope, precip});
}

constexpr float none = std::numeric_limits<float>::quiet_NaN();

// Q(7,10) not estimated, as the batch writes it for a slope given as 99.
region_estimates without_q710(region_estimates e) {
  e.q710 = {none, none, none};
  return e;
}

region_estimates without_limits(region_estimates e) {
  e.q72.lower = e.q72.upper = e.q710.lower = e.q710.upper = none;
  return e;
}

// The weighted sum of two regions' results, at double precision, to 32 bits.
region_estimates weighed(const region_estimates& a, double wa, const region_estimates& b, double wb) {
  const auto mix = [&](float x, float y) { return float(wa * double(x) + wb * double(y)); };
  return {{mix(a.q72.value, b.q72.value), mix(a.q72.lower, b.q72.lower), mix(a.q72.upper, b.q72.upper)},
          {mix(a.q710.value, b.q710.value), mix(a.q710.lower, b.q710.lower), mix(a.q710.upper, b.q710.upper)}};
}

// The six results of a CSV row, each after the delimiter.
std::string six(const region_estimates& e, char delimiter = ',') {
  std::string text;
  for (const float value : {e.q72.value, e.q72.lower, e.q72.upper, e.q710.value, e.q710.lower, e.q710.upper}) {
    text += delimiter;
    text += digits(value);
  }
  return text;
}
const std::string six_empty = ",,,,,,";

// The same digits with a decimal comma, as --decimal-comma writes them.
std::string with_commas(std::string text) {
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string json_six(const region_estimates& e) {
  const char* names[] = {"q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi"};
  const float values[] = {e.q72.value, e.q72.lower, e.q72.upper, e.q710.value, e.q710.lower, e.q710.upper};
  std::string text;
  for (int i = 0; i < 6; ++i) text += std::string(",\"") + names[i] + "\":" + json_number(values[i]);
  return text;
}

const std::string added = "q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n";
const std::string sites = "site_id,region,area,slope,precip";
const std::string shares = ",pct_region1,pct_region2,pct_region3";
const std::string basin_13_note =
    "region 1's Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1; weighted: 60% region 1, 40% region 3";

const std::string not_estimated_note = "Q(7,10) not estimated: slope given as 99 (not applicable)";
const std::string cross_note = "Q(7,10) exceeds Q(7,2): the two equations cross here";

struct InputCase {
  const char* what;
  std::vector<std::string> args;
  std::string file;   // the name of the input file in the run's directory; empty: standard input
  std::string input;  // the file's (or standard input's) bytes
  std::string out;
  std::string err;
  int status;
};

std::vector<InputCase> input_cases() {
  const region_estimates flat = core(2, 10, 99, 55);
  const region_estimates r2_cross = core(2, 200, 20, 65);
  const region_estimates r2_plain = core(2, 100, 10, 60);
  const region_estimates r3 = core(3, 100, 10);
  const region_estimates r2_100_5 = core(2, 100.5f, 10, 60);
  // A basin half in region 2 (slope 99: no Q(7,10)) and half in region 3
  // (slope 99 extrapolated).
  const region_estimates basin =
      without_limits(without_q710(weighed(core(2, 100, 99, 60), 0.5, core(3, 100, 99), 0.5)));
  const region_estimates basin_13 = weighed(core(1, 100, 10, 56), 0.6, r3, 0.4);

  return {
      // A slope of 99 in region 2: Q(7,10) and its limits not estimated.
      {"slope 99: Q(7,10) empty, status ok, a note",
       {"batch"},
       "",
       sites + "\n02-FLAT,2,10,99,55\n",
       sites + "," + added + "02-FLAT,2,10,99,55" + six(without_q710(flat)) + ",ok,\"" + not_estimated_note + "\",\n",
       "",
       0},
      {"slope 99 as JSON Lines: null",
       {"batch", "--format", "jsonl"},
       "",
       sites + "\n02-FLAT,2,10,99,55\n",
       "{\"site_id\":\"02-FLAT\",\"region\":\"2\",\"area\":\"10\",\"slope\":\"99\",\"precip\":\"55\"" +
           json_six(without_q710(flat)) + ",\"status\":\"ok\",\"note\":\"" + not_estimated_note +
           "\",\"p_zero\":null}\n",
       "",
       0},
      {"slope 99 in a basin across regions 2 and 3: the basin's Q(7,10) is not estimated either",
       {"batch", "--extrapolate"},
       "",
       sites + ",pct_region2,pct_region3\nB99,,100,99,60,50,50\n",
       sites + ",pct_region2,pct_region3," + added + "B99,,100,99,60,50,50" + six(basin) +
           ",extrapolated,\"region 2's " + not_estimated_note +
           ", nor the basin's; weighted: 50% region 2, 50% region 3; extrapolated: slope 99 is above region 3's 21.9 "
           "by "
           "77.1; intervals withheld\",\n",
       "",
       0},

      // Where the equations cross.
      {"Q(7,10) above Q(7,2): a note; below: none",
       {"batch"},
       "",
       sites + "\nX,2,200,20,65\nY,2,100,10,60\n",
       sites + "," + added + "X,2,200,20,65" + six(r2_cross) + ",ok,\"" + cross_note + "\",\nY,2,100,10,60" +
           six(r2_plain) + ",ok,,\n",
       "",
       0},

      // A result that is not finite is refused.
      {"an area of 1e30 extrapolated: refused, not inf",
       {"batch", "--extrapolate"},
       "",
       sites + "\nBIG,3,1e30,10,\nOK,3,100,10,\n",
       sites + "," + added + "BIG,3,1e30,10," + six_empty + ",\"no finite result: Q(7,2) is inf, Q(7,10) is inf\",,\n" +
           "OK,3,100,10," + six(r3) + ",ok,,\n",
       "",
       0},
      {"the same as JSON Lines: null, and the reason",
       {"batch", "--extrapolate", "--format", "jsonl"},
       "",
       sites + "\nBIG,3,1e30,10,\n",
       std::string("{\"site_id\":\"BIG\",\"region\":\"3\",\"area\":\"1e30\",\"slope\":\"10\",\"precip\":\"\"") +
           ",\"q72\":null,\"q72_lo\":null,\"q72_hi\":null,\"q710\":null,\"q710_lo\":null,\"q710_hi\":null"
           ",\"status\":\"no finite result: Q(7,2) is inf, Q(7,10) is inf\",\"note\":\"\",\"p_zero\":null}\n",
       "",
       0},

      // A column mapping: a GIS export read as it is.
      {"--column for every characteristic, names in another case",
       {"batch", "--column", "site_id=ID", "--column", "area=DA_SQMI", "--column=slope=CSL", "--column", "precip=P_IN",
        "--column", "region=zone"},
       "",
       "ID,Zone,DA_SQMI,CSL,P_IN,area\nA,2,100,10,60,not read\n",
       "ID,Zone,DA_SQMI,CSL,P_IN,area," + added + "A,2,100,10,60,not read" + six(r2_plain) + ",ok,,\n",
       "",
       0},
      {"--column for the shares",
       {"batch", "--column", "pct_region1=R1", "--column", "pct_region3=R3"},
       "",
       sites + ",R1,R3\nS,,100,10,56,60,40\n",
       sites + ",R1,R3," + added + "S,,100,10,56,60,40" + six(basin_13) +
           ",ok,\"region 1's Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1; weighted: 60% region 1, 40% "
           "region 3\"," +
           "0.3256337733366572\n",
       "",
       0},
      {"a mapped column the header lacks",
       {"batch", "--column", "area=DA_SQMI"},
       "",
       sites + "\n",
       "",
       "q7est: (standard input):1: the header lacks the column DA_SQMI (area, by --column); it has the columns "
       "\"site_id\", \"region\", \"area\", \"slope\", \"precip\"\n",
       1},
      {"--column with a role the batch does not read",
       {"batch", "--column", "acres=A"},
       "",
       sites + "\n",
       "",
       "q7est: batch: --column: \"acres\" is not a column the batch reads: site_id, region, area, slope, precip, "
       "pct_region1, pct_region2, pct_region3\n" +
           batch_usage_line,
       2},
      {"--column mapping two roles to one column",
       {"batch", "--column", "area=x", "--column", "slope=X"},
       "",
       sites + "\n",
       "",
       "q7est: batch: --column: area and slope would both read the column x\n" + batch_usage_line,
       2},

      // Missing-value markers read as an empty field, and are passed through.
      {"NA, NaN, #N/A, null, None",
       {"batch"},
       "",
       sites + ",pct_region1,pct_region2,pct_region3\nA,3,100,10,NA,,,\nB,2,100,10,#N/A,,,\nC,NaN,100,10,56,,,\n"
               "D, None ,100,10,56,60,null,40\n",
       sites + ",pct_region1,pct_region2,pct_region3," + added + "A,3,100,10,NA,,," + six(r3) + ",ok,,\n" +
           "B,2,100,10,#N/A,,," + six_empty + ",\"precip is empty, region 2 needs it\",,\n" + "C,NaN,100,10,56,,," +
           six_empty + ",\"region must be 1, 2 or 3, not empty\",,\n" + "D, None ,100,10,56,60,null,40" +
           six(basin_13) +
           ",ok,\"region 1's Q(7,10) is zero: zero-flow probability 0.33 exceeds 0.1; weighted: 60% region 1, 40% "
           "region 3\",0.3256337733366572\n",
       "",
       0},

      // Nameless columns, as spreadsheets add them.
      {"empty header cells are dropped with their fields",
       {"batch"},
       "",
       sites + ",, \nA,3,100,10,,,\nB,3,100,10,,,x\n",
       sites + "," + added + "A,3,100,10," + six(r3) + ",ok,,\nB,3,100,10," + six_empty +
           ",\"column 7 has no name in the header, yet holds \"\"x\"\"\",,\n",
       "",
       0},

      // No precip column: fine where no row needs it.
      {"a file without precip",
       {"batch"},
       "",
       "site_id,region,area,slope\nA,3,100,10\nB,2,100,10\n",
       "site_id,region,area,slope," + added + "A,3,100,10" + six(r3) + ",ok,,\nB,2,100,10" + six_empty +
           ",\"the file has no column precip, region 2 needs it\",,\n",
       "",
       0},

      // A header that reads another way.
      {"semicolons read with the comma",
       {"batch"},
       "",
       "site_id;region;area;slope;precip\nA;3;100;10;\n",
       "",
       "q7est: (standard input):1: the header lacks the columns site_id, region, area, slope; it has the column "
       "\"site_id;region;area;slope;precip\"; --delimiter ';' would find them\n",
       1},
      {"tabs read with the semicolon",
       {"batch", "--delimiter", ";"},
       "",
       "site_id\tregion\tarea\tslope\nA\t3\t100\t10\n",
       "",
       "q7est: (standard input):1: the header lacks the columns site_id, region, area, slope; it has the column "
       "\"site_id\tregion\tarea\tslope\"; --delimiter tab would find them\n",
       1},

      // JSON Lines input: numbers or strings, null, keys in any order; the
      // optional columns the first object lacks (here the shares) are
      // columns all the same.
      {"a .jsonl file",
       {"batch", "sites.jsonl"},
       "sites.jsonl",
       "{\"site_id\":\"A\",\"region\":3,\"area\":100,\"slope\":10,\"precip\":null}\r\n"
       "\n"
       "{\"precip\":\"60\",\"slope\":10.0,\"site_id\":\"B \\u00e9\",\"region\":\"2\",\"area\":1e2}\n"
       "{\"site_id\":\"C\",\"region\":3,\"area\":[100],\"slope\":10}\n"
       "{\"site_id\":\"D\",\"region\":3,\"area\":100,\"slope\":10,\"stream\":\"Kell\"}\n"
       "{\"site_id\":\"E\",\"region\":3,\"area\":100,\"slope\":10,\"slope\":11}\n"
       "{\"site_id\":\"F\",\"region\":true,\"area\":100,\"slope\":10}\n"
       "{\"site_id\":\"G\",\"region\":2,\"area\":10,\"slope\":99,\"precip\":55}\n"
       "{\"site_id\":\"H\",\"area\":100,\"slope\":10,\"precip\":56,\"pct_region1\":60,\"pct_region3\":40}",
       sites + shares + "," + added + "A,3,100,10,,,," + six(r3) + ",ok,,\n" + "B \xC3\xA9,2,1e2,10.0,60,,," +
           six(r2_plain) + ",ok,,\n" + "C,3,[100],10,,,," + six_empty +
           ",\"key \"\"area\"\" holds an array, not a string, number or null\",,\n" + "D,3,100,10,,,," + six_empty +
           ",\"key \"\"stream\"\" is not on the first line\",,\n" + "E,3,100,10,,,," + six_empty +
           ",\"key \"\"slope\"\" appears twice in the object\",,\n" + "F,true,100,10,,,," + six_empty +
           ",\"region must be 1, 2 or 3, not \"\"true\"\"\",,\n" + "G,2,10,99,55,,," + six(without_q710(flat)) +
           ",ok,\"" + not_estimated_note + "\",\n" + "H,,100,10,56,60,,40" + six(basin_13) + ",ok,\"" + basin_13_note +
           "\",0.3256337733366572\n",
       "",
       0},
      {"JSON Lines from standard input, written as JSON Lines",
       {"batch", "--input-format", "jsonl", "--format", "jsonl"},
       "",
       "{\"site_id\":\"A\",\"region\":3,\"area\":100,\"slope\":10}\n",
       "{\"site_id\":\"A\",\"region\":\"3\",\"area\":\"100\",\"slope\":\"10\",\"precip\":\"\",\"pct_region1\":\"\","
       "\"pct_region2\":\"\",\"pct_region3\":\"\"" +
           json_six(r3) + ",\"status\":\"ok\",\"note\":\"\",\"p_zero\":null}\n",
       "",
       0},
      {"a line that is not JSON stops the run there",
       {"batch", "--input-format=jsonl"},
       "",
       "{\"site_id\":\"A\",\"region\":3,\"area\":100,\"slope\":10}\n{\"site_id\":\"B\",}\n",
       sites + shares + "," + added + "A,3,100,10,,,," + six(r3) + ",ok,,\n",
       "q7est: (standard input):2: not a JSON object: a key that is not a string at byte 16\n",
       1},
      {"a line that is an array",
       {"batch", "--input-format", "jsonl"},
       "",
       "[1,2]\n",
       "",
       "q7est: (standard input):1: not a JSON object (JSON Lines has one object on each line)\n",
       1},
      {"a key twice on the first line",
       {"batch", "--input-format", "jsonl"},
       "",
       "{\"site_id\":\"A\",\"region\":3,\"area\":100,\"slope\":10,\"area\":5}\n",
       "",
       "q7est: (standard input):1: column \"area\" appears twice in the header\n",
       1},
      {"--input-format csv for a .jsonl name",
       {"batch", "--input-format", "csv", "sites.jsonl"},
       "sites.jsonl",
       sites + "\nA,3,100,10,\n",
       sites + "," + added + "A,3,100,10," + six(r3) + ",ok,,\n",
       "",
       0},

      // The decimal comma.
      {"--decimal-comma: 100,5 with ';' between fields",
       {"batch", "--decimal-comma"},
       "",
       "site_id;region;area;slope;precip\nA;2;100,5;10;60\nB;2;100.5;10;60\n",
       "site_id;region;area;slope;precip;q72;q72_lo;q72_hi;q710;q710_lo;q710_hi;status;note;p_zero\nA;2;100,5;10;60" +
           with_commas(six(r2_100_5, ';')) +
           ";ok;;\nB;2;100.5;10;60;;;;;;;\"area \"\"100.5\"\" is not a number (the decimal mark "
           "is a comma)\";;\n",
       "",
       0},
      {"--decimal-comma with JSON Lines",
       {"batch", "--decimal-comma", "sites.jsonl"},
       "sites.jsonl",
       "",
       "",
       "q7est: batch: --decimal-comma: JSON Lines numbers have a decimal point; the option is for CSV files\n" +
           batch_usage_line,
       2},
  };
}

TEST(BatchInputRules, EachRunWritesItsRows) {
  // The cases above stand on these: the crossing site crosses, the plain one
  // does not, and region 3's equations overflow a float at an area of 1e30
  // (the 32-bit power area^1.3 of its Q(7,2) would be 10^39).
  ASSERT_GT(core(2, 200, 20, 65).q710.value, core(2, 200, 20, 65).q72.value);
  ASSERT_LT(core(2, 100, 10, 60).q710.value, core(2, 100, 10, 60).q72.value);
  ASSERT_TRUE(std::isinf(core(3, 1e30f, 10).q72.value));
  for (const InputCase& c : input_cases()) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    std::string standard_input = c.input;
    if (!c.file.empty()) {
      dir.write(c.file, c.input);
      standard_input.clear();
    }
    q7est_test::ProgramSetup setup;
    setup.args = c.args;
    setup.directory = dir.path();
    const q7est_test::RunResult run = q7est_test::run_program_with(standard_input, setup);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.status);
  }
}

}  // namespace
