// Whole sites from the first prompt to the another-site question, with
// standard input and output redirected: the entry with its refusals, the
// report with its centred heading and its six fixed-point fields, byte for
// byte. Every field text below was worked out by hand from the region
// equations (to well beyond the one decimal shown, and away from any
// halfway point), never copied from a run.
//
// The applicable ranges are tested twice: their bounds by calling the
// entry's decision directly on 32-bit values (one table for all regions),
// and which message each refusal shows, end to end.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "run_program.h"

namespace q7est_test {
namespace {

struct Site {
  std::string id_line;   // typed at the site prompt
  std::string shown_id;  // what the heading shows of it
  int region;
  // Per characteristic, in the order asked: the refused answers, then the
  // accepted one.
  std::vector<std::vector<std::string>> answers;
  RowTexts q72, q710;
};

// Standard input of a run that enters `sites` one after the other, answering
// "y" in between, and quits with an empty line at the last question.
std::string typed_for(const std::vector<Site>& sites) {
  std::string typed;
  for (size_t i = 0; i < sites.size(); ++i) {
    if (i > 0) typed += "y\n";
    typed += sites[i].id_line + "\n" + std::to_string(sites[i].region) + "\n";
    for (const auto& answers : sites[i].answers)
      for (const std::string& answer : answers) typed += answer + "\n";
  }
  return typed + "\n";
}

// Standard output of that run: each record shown, joined by the line ends
// owed from one record to the next, and the last one from the end of the run.
std::string shown_for(const std::vector<Site>& sites) {
  std::vector<std::string> records;
  auto add = [&records](const std::vector<std::string>& more) {
    records.insert(records.end(), more.begin(), more.end());
  };
  for (size_t i = 0; i < sites.size(); ++i) {
    const Site& site = sites[i];
    add(banner_records(i == 0));
    add({kRegionPrompt});
    const std::vector<Asked> asked = asked_in_region(site.region);
    EXPECT_EQ(site.answers.size(), asked.size()) << "site " << site.id_line;
    for (size_t c = 0; c < asked.size() && c < site.answers.size(); ++c) {
      add({asked[c].prompt});
      for (size_t refusals = site.answers[c].size() - 1; refusals > 0; --refusals) add(refused(asked[c]));
    }
    add(report_records(heading_shown(site.shown_id, site.region), site.q72, site.q710));
    add(another_site_records());
  }
  return joined(records) + kCrLf;
}

void expect_transcript(const std::vector<Site>& sites) {
  const std::string typed = typed_for(sites);
  SCOPED_TRACE("input:\n" + typed);
  RunResult run = run_program(typed);
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
  EXPECT_EQ(run.out, shown_for(sites));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
}

const RowTexts kAllZero = {"0.0", "0.0", "0.0"};

TEST(Estimates, OneSitePerRegion) {
  const std::vector<Site> sites = {
      // Region 1 at its largest, steepest, wettest: Q(7,10) survives the
      // zero-flow test (P 0.0483). q72 7.6076, 1.7914, 32.308; q710 2.9359,
      // 0.12257, 70.323. The precipitation index 61 is refused first.
      {"R1-360", "R1-360", 1, {{"360"}, {"25.9"}, {"61", "60"}}, {"7.6", "1.8", "32.3"}, {"2.9", "0.1", "70.3"}},
      // P 0.0880: Q(7,10) 1.0639, 0.15869, 7.1327; Q(7,2) 0.91, 0.21409, 3.8681.
      {"R1-100", "R1-100", 1, {{"100"}, {"25.9"}, {"60"}}, {"0.9", "0.2", "3.9"}, {"1.1", "0.2", "7.1"}},
      // P 0.326 lies between the thresholds: Q(7,2) kept, Q(7,10) set to 0.
      {"R1-56", "R1-56", 1, {{"100"}, {"10"}, {"56"}}, {"0.9", "0.2", "3.9"}, kAllZero},
      // Every lower bound: P 0.631 > 1/2, all six results 0.
      {"R1-LOW", "R1-LOW", 1, {{"5.27"}, {"3.7"}, {"52"}}, kAllZero, kAllZero},
      // Region 2, area 424 refused first: q72 17.915, 5.0920, 59.410;
      // q710 15.707, 4.3886, 52.989.
      {"0163-2", "0163-2", 2, {{"424", "100"}, {"10"}, {"60"}}, {"17.9", "5.1", "59.4"}, {"15.7", "4.4", "53.0"}},
      // Slope not applicable: Q(7,2) 1.3812, 0.38770, 4.6379; Q(7,10) exactly 0.
      {"NA-99", "NA-99", 2, {{"10"}, {"99"}, {"55"}}, {"1.4", "0.4", "4.6"}, kAllZero},
      // Every lower bound: q72 0.15855, 0.041675, 0.56859; q710 0.012505,
      // 0.0021553, 0.068384.
      {"R2-LOW", "R2-LOW", 2, {{"2.08"}, {"2.2"}, {"52"}}, {"0.2", "0.0", "0.6"}, {"0.0", "0.0", "0.1"}},
      // Region 3, slope 3.7 refused first: q72 1.3560, 0.47605, 3.5709;
      // q710 0.31850, 0.062817, 1.4105.
      {"KL-7", "KL-7", 3, {{"50"}, {"3.7", "5"}}, {"1.4", "0.5", "3.6"}, {"0.3", "0.1", "1.4"}},
      // Every lower bound: q72 0.030778, 0.0049651, 0.17639; q710 0.0027617,
      // 0.00017815, 0.037393.
      {"R3-LOW", "R3-LOW", 3, {{"3.7"}, {"3.8"}}, {"0.0", "0.0", "0.2"}, kAllZero},
  };
  for (const Site& site : sites) {
    SCOPED_TRACE(site.id_line);
    expect_transcript({site});
  }
}

// 79 shown columns of a heading record.
std::string padded79(std::string shown) {
  shown.resize(79, ' ');
  return shown;
}

TEST(Estimates, HeadingFollowsIdentifierLength) {
  const std::string id32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  struct Case {
    std::string id_line;
    std::string heading;  // as shown: record columns 2 to 80
  };
  const std::vector<Case> cases = {
      // L = 4, k = 18.
      {"KL-7", padded79(std::string(17, ' ') + "Estimate of low flows for KL-7 in region  3")},
      // Trailing blanks are not part of the identifier.
      {"KL-7   ", padded79(std::string(17, ' ') + "Estimate of low flows for KL-7 in region  3")},
      // An empty line: L = 18, k = 11, shown whole although it holds blanks.
      {"", padded79(std::string(10, ' ') + "Estimate of low flows for <no site id given> in region  3")},
      // L = 32, k = 4: the text ends in record column 75.
      {id32, padded79("   Estimate of low flows for " + id32 + " in region  3")},
      // A longer line keeps its first 32 characters.
      {id32 + "6789", padded79("   Estimate of low flows for " + id32 + " in region  3")},
      // Only the part before the first blank: L = 2, k = 19.
      {"07 123", padded79(std::string(18, ' ') + "Estimate of low flows for 07 in region  3")},
      // L = 5, k = 17 (the remainder of 35 / 2 dropped).
      {"12345", padded79(std::string(16, ' ') + "Estimate of low flows for 12345 in region  3")},
      // A leading blank: L = 0, k = 20, two blanks between "for" and "in".
      {" abc", padded79(std::string(19, ' ') + "Estimate of low flows for  in region  3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("site id line \"" + c.id_line + "\"");
    const std::string typed = c.id_line + "\n3\n50\n5\n\n";
    std::vector<std::string> records = banner_records(true);
    records.insert(records.end(), {kRegionPrompt, kAreaPrompt, kSlopePrompt});
    const std::vector<std::string> report = report_records(c.heading, {"1.4", "0.5", "3.6"}, {"0.3", "0.1", "1.4"});
    records.insert(records.end(), report.begin(), report.end());
    records.insert(records.end(), {"", "", "", kAnotherSite});
    RunResult run = run_program(typed);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, joined(records) + kCrLf);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

// The site record is never cleared: a null answer (",", "/") keeps the value
// an earlier site left, and that value is range-tested as if typed.
TEST(Estimates, LaterSitesSeeEarlierFields) {
  const std::vector<std::vector<Site>> runs = {
      // Region 2's 100, 10, 60 are all inside region 1's ranges. P 0.201:
      // Q(7,2) 0.91, 0.21409, 3.8681; Q(7,10) 0.
      {{"A", "A", 2, {{"100"}, {"10"}, {"60"}}, {"17.9", "5.1", "59.4"}, {"15.7", "4.4", "53.0"}},
       {"B", "B", 1, {{","}, {","}, {","}}, {"0.9", "0.2", "3.9"}, kAllZero}},
      // At the first site the fields are 0 and are refused.
      {{"C", "C", 3, {{",", "50"}, {"/", "5"}}, {"1.4", "0.5", "3.6"}, {"0.3", "0.1", "1.4"}}},
      // After "not applicable" the stored slope is 0, refused; area 10 and
      // precipitation 55 are taken again. With slope 10: q710 0.54186,
      // 0.14942, 1.8522.
      {{"D", "D", 2, {{"10"}, {"99"}, {"55"}}, {"1.4", "0.4", "4.6"}, kAllZero},
       {"E", "E", 2, {{","}, {",", "10"}, {","}}, {"1.4", "0.4", "4.6"}, {"0.5", "0.1", "1.9"}}},
      // Region 3 sets no precipitation index, so it is still 0 at the next
      // region 1 site. At 50, 5, 58: P 0.348, Q(7,2) 0.49, 0.11526, 2.0832.
      {{"F", "F", 3, {{"50"}, {"5"}}, {"1.4", "0.5", "3.6"}, {"0.3", "0.1", "1.4"}},
       {"G", "G", 1, {{","}, {"/"}, {",", "58"}}, {"0.5", "0.1", "2.1"}, kAllZero}},
  };
  for (const std::vector<Site>& sites : runs) expect_transcript(sites);
}

// A refused answer shows its characteristic's message and the same prompt;
// the input then ends, so the run stops at that characteristic's read.
TEST(Estimates, EachRefusalShowsItsMessage) {
  struct Case {
    int region;
    std::vector<std::string> before;  // accepted answers to the earlier prompts
    std::string typed;
    bool refused;
  };
  const std::vector<Case> cases = {
      {1, {}, "5.26", true},
      {1, {}, "360.1", true},
      {1, {"100"}, "3.6", true},
      {1, {"100"}, "26", true},
      {1, {"100", "10"}, "51.9", true},
      {1, {"100", "10"}, "61", true},
      {2, {}, "2.07", true},
      {2, {}, "424", true},
      {2, {"100"}, "2.1", true},
      {2, {"100"}, "98", true},
      {2, {"100"}, "100", true},
      {2, {"100"}, "nan", true},
      {2, {"100"}, "0", true},
      {2, {"100"}, "-10", true},
      {2, {"100", "10"}, "51.9", true},
      {2, {"100", "10"}, "72.1", true},
      {3, {}, "3.6", true},
      {3, {}, "inf", true},
      {3, {}, "-inf", true},
      {3, {"100"}, "3.7", true},
      {3, {"100"}, "22", true},
      // Accepted: the next characteristic is asked.
      {1, {}, "5.27", false},
      {1, {"100"}, "25.9", false},
      {2, {}, "2.08", false},
      {2, {}, "423", false},
      {2, {"100"}, "99", false},
      {2, {"100"}, "47.8", false},
      {3, {}, "510", false},
  };
  for (const Case& c : cases) {
    std::string typed = std::to_string(c.region) + "\n";
    for (const std::string& answer : c.before) typed += answer + "\n";
    typed = "s\n" + typed + c.typed + "\n";
    SCOPED_TRACE("input:\n" + typed);
    const std::vector<Asked> asked = asked_in_region(c.region);
    const size_t at = c.before.size();
    std::vector<std::string> records = banner_records(true);
    records.push_back(kRegionPrompt);
    for (size_t i = 0; i <= at; ++i) records.push_back(asked[i].prompt);
    int waiting_at = 0;
    if (c.refused) {
      const std::vector<std::string> more = refused(asked[at]);
      records.insert(records.end(), more.begin(), more.end());
      waiting_at = asked[at].read;
    } else {
      records.push_back(asked[at + 1].prompt);
      waiting_at = asked[at + 1].read;
    }
    RunResult run = run_program(typed);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.out, joined(records) + kCrLf);
    EXPECT_EQ(run.err, endfile_at(waiting_at));
    EXPECT_EQ(run.exit_status, 12);
  }
}

}  // namespace
}  // namespace q7est_test
