// The batch with --decimal-comma, whole runs of the built program: every
// number it writes uses the comma, in the results, p_zero, the notes and the
// statuses, so that a reader of 100,5 reads the results as numbers too.
//
// The expected rows were worked out from the batch's rows for the same
// sites written with a point (the rows of the point file in each comment,
// themselves checked by the tests of the estimates and the notes): the same
// digits, each point of a number a comma; the fields a row has as given
// stay as given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

struct CommaCase {
  const char* what;
  std::vector<std::string> args;
  std::string input;
  std::string out;
};

const std::string head = "site_id;region;area;slope;precip";
const std::string added = ";q72;q72_lo;q72_hi;q710;q710_lo;q710_hi;status;note;p_zero\n";
const std::string share_head = head + ";pct_region1;pct_region2;pct_region3";

std::vector<CommaCase> comma_cases() {
  return {
      // A,2,100.5,10,60 -> 17.989136,5.112943,59.658897,15.794125,4.412048,53.293777,ok,,
      {"results",
       {"batch", "--decimal-comma"},
       head + "\nA;2;100,5;10;60\n",
       head + added + "A;2;100,5;10;60;17,989136;5,112943;59,658897;15,794125;4,412048;53,293777;ok;;\n"},
      // B,2.0,346.88,5.21,55.5 -> 28.67492,7.926758,97.77648,20.583649,5.538071,72.1127,ok,,
      {"a region written 2,0",
       {"batch", "--decimal-comma"},
       head + "\nB;2,0;346,88;5,21;55,5\nB2;+2,;346,88;5,21;55,5\n",
       head + added + "B;2,0;346,88;5,21;55,5;28,67492;7,926758;97,77648;20,583649;5,538071;72,1127;ok;;\n" +
           "B2;+2,;346,88;5,21;55,5;28,67492;7,926758;97,77648;20,583649;5,538071;72,1127;ok;;\n"},
      {"a region 2,5 is no region",
       {"batch", "--decimal-comma"},
       head + "\nB;2,5;346,88;5,21;55,5\n",
       head + added + "B;2,5;346,88;5,21;55,5;;;;;;;\"region must be 1, 2 or 3, not \"\"2,5\"\"\";;\n"},
      // C2,1,50.5,10.5,55 -> 0.492814,0.115918376,2.0951436,0,0,0,ok,
      //   "Q(7,10) is zero: zero-flow probability 0.38 exceeds 0.1",0.38393364232838967
      {"the zero-flow note and p_zero",
       {"batch", "--decimal-comma"},
       head + "\nC2;1;50,5;10,5;55\n",
       head + added +
           "C2;1;50,5;10,5;55;0,492814;0,115918376;2,0951436;0;0;0;ok;"
           "Q(7,10) is zero: zero-flow probability 0,38 exceeds 0,1;0,38393364232838967\n"},
      // D,,120,12.5,55,59.8,,40.2 -> 7.1739926,2.2498283,21.554289,4.239499,0.74036,21.204037,ok,
      //   "region 1's Q(7,10) is zero: zero-flow probability 0.32 exceeds 0.1; weighted: 59.8% region 1,
      //   40.2% region 3",0.31752918725081747
      {"the weights of a basin across regions",
       {"batch", "--decimal-comma"},
       share_head + "\nD;;120;12,5;55;59,8;;40,2\n",
       share_head + added +
           "D;;120;12,5;55;59,8;;40,2;7,1739926;2,2498283;21,554289;4,239499;0,74036;21,204037;ok;"
           "\"region 1's Q(7,10) is zero: zero-flow probability 0,32 exceeds 0,1; weighted: 59,8% region 1, "
           "40,2% region 3\";0,31752918725081747\n"},
      // E,2,2.07,10,60 -> ,,,,,,area 2.07 is out of range: region 2 takes 2.08 to 423,,
      {"a range in a status",
       {"batch", "--decimal-comma"},
       head + "\nE;2;2,07;10;60\n",
       head + added + "E;2;2,07;10;60;;;;;;;area 2,07 is out of range: region 2 takes 2,08 to 423;;\n"},
      // S,,100,10,55,50.5,,40 -> ,,,,,,"pct_region1 to pct_region3 add up to 90.5, not 100",,
      {"the sum of the shares in a status",
       {"batch", "--decimal-comma"},
       share_head + "\nS;;100;10;55;50,5;;40\n",
       share_head + added + "S;;100;10;55;50,5;;40;;;;;;;pct_region1 to pct_region3 add up to 90,5, not 100;;\n"},
      // F,3,900,21.5, with --extrapolate -> 488.61334,,,890.7505,,,extrapolated,"Q(7,10) exceeds Q(7,2): the two
      //   equations cross here; extrapolated: area 900 is above region 3's 510 by 390; intervals withheld",
      // H,3,12.5,2.5, -> 0.08129529,,,0.0071858685,,,extrapolated,extrapolated: slope 2.5 is below region 3's
      //   3.8 by 1.3; intervals withheld,
      {"the values outside a range",
       {"batch", "--decimal-comma", "--extrapolate"},
       head + "\nF;3;900;21,5;\nH;3;12,5;2,5;\n",
       head + added +
           "F;3;900;21,5;;488,61334;;;890,7505;;;extrapolated;\"Q(7,10) exceeds Q(7,2): the two equations cross "
           "here; extrapolated: area 900 is above region 3's 510 by 390; intervals withheld\";\n"
           "H;3;12,5;2,5;;0,08129529;;;0,0071858685;;;extrapolated;\"extrapolated: slope 2,5 is below region 3's "
           "3,8 by 1,3; intervals withheld\";\n"},
      // With ',' between the fields, a number with a comma in it is quoted.
      {"a comma for both",
       {"batch", "--decimal-comma", "--delimiter", ","},
       "site_id,region,area,slope,precip\nA,2,\"100,5\",10,60\nC2,1,\"50,5\",\"10,5\",55\n",
       "site_id,region,area,slope,precip,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n"
       "A,2,\"100,5\",10,60,\"17,989136\",\"5,112943\",\"59,658897\",\"15,794125\",\"4,412048\",\"53,293777\",ok,,\n"
       "C2,1,\"50,5\",\"10,5\",55,\"0,492814\",\"0,115918376\",\"2,0951436\",0,0,0,ok,"
       "\"Q(7,10) is zero: zero-flow probability 0,38 exceeds 0,1\",\"0,38393364232838967\"\n"},
      // JSON numbers have a point whatever the input's mark; the texts for a
      // reader follow the input's.
      {"JSON Lines out",
       {"batch", "--decimal-comma", "--format", "jsonl"},
       head + "\nC2;1;50,5;10,5;55\n",
       "{\"site_id\":\"C2\",\"region\":\"1\",\"area\":\"50,5\",\"slope\":\"10,5\",\"precip\":\"55\","
       "\"q72\":0.492814,\"q72_lo\":0.115918376,\"q72_hi\":2.0951436,\"q710\":0,\"q710_lo\":0,\"q710_hi\":0,"
       "\"status\":\"ok\",\"note\":\"Q(7,10) is zero: zero-flow probability 0,38 exceeds 0,1\","
       "\"p_zero\":0.38393364232838967}\n"},
  };
}

TEST(DecimalComma, EveryNumberWritten) {
  for (const CommaCase& c : comma_cases()) {
    SCOPED_TRACE(c.what);
    q7est_test::ProgramSetup setup;
    setup.args = c.args;
    setup.args.push_back("-j");
    setup.args.push_back("1");
    const q7est_test::RunResult run = q7est_test::run_program_with(c.input, setup);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

// The threaded batch writes the same bytes: each thread's writer has the mark.
TEST(DecimalComma, SameOnThreads) {
  std::string input = head + "\n";
  std::string out = head + added;
  for (int i = 0; i < 20000; ++i) {  // some 360 KiB, chunks of 64 KiB
    input += "C2;1;50,5;10,5;55\n";
    out +=
        "C2;1;50,5;10,5;55;0,492814;0,115918376;2,0951436;0;0;0;ok;"
        "Q(7,10) is zero: zero-flow probability 0,38 exceeds 0,1;0,38393364232838967\n";
  }
  q7est_test::ProgramSetup setup;
  setup.args = {"batch", "--decimal-comma", "-j", "4"};
  const q7est_test::RunResult run = q7est_test::run_program_with(input, setup);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
