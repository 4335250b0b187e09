/*
 * Runs read_given_minima on tables held in memory. One test compares the years and minima of good
 * tables, the other the line and full message of the outcome. Both go through read, whose default
 * limit of 1048576 is far above these rows, so only a case that sets its own max_line meets it.
 */
#include "gage/minima_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/memory_devices.h"

namespace {

minima_outcome read(const std::string& text, std::vector<climatic_year>& years, std::size_t max_line = 1 << 20) {
  memory_input input(text);
  return read_given_minima(input, max_line, years);
}

TEST(MinimaReader, TablesAsPublished) {
  struct Case {
    const char* table;
    std::vector<int> years;
    std::vector<double> minima;
  };
  // The last table also shows that the year may be the second column and that "1951.0" is read as
  // 1951.
  const Case cases[] = {
      {"year,minimum\n1991,4.2\n1992,0\n1994,3.1\n", {1991, 1992, 1994}, {4.2, 0.0, 3.1}},
      // Comments, tabs, names in another case with blanks, a '+', -0 and a
      // value below the doubles' range: zeros.
      {"# Q7 of gauge 12345\n Year \tMINIMUM\n2001\t+2.25\n2002\t-0\n2003\t1e-400\n",
       {2001, 2002, 2003},
       {2.25, 0.0, 0.0}},
      // Two columns: the other one is the minimum, whatever its name.
      {"Q7 (cfs),year\n5.5,1950\n6.5,1951.0\n", {1950, 1951}, {5.5, 6.5}},
  };
  for (const Case& c : cases) {
    std::vector<climatic_year> years;
    const minima_outcome got = read(c.table, years);
    ASSERT_FALSE(got.faulty()) << c.table << got.message;
    // A wrong count ends the test here, before the loop could index past the expected values.
    ASSERT_EQ(years.size(), c.years.size()) << c.table;
    for (std::size_t i = 0; i < years.size(); ++i) {
      EXPECT_EQ(years[i].year, c.years[i]);
      EXPECT_EQ(years[i].minimum, c.minima[i]);
      // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of the "-0" row needs its own check.
      EXPECT_FALSE(std::signbit(years[i].minimum));
      EXPECT_EQ(years[i].verdict, year_verdict::counted);
      EXPECT_EQ(years[i].missing, 0);
    }
  }
}

TEST(MinimaReader, Faults) {
  struct Case {
    const char* table;
    long line;
    const char* message;
    // The last case sets 16: its 12-byte header fits, its 22-byte row does not.
    std::size_t max_line = 1 << 20;
  };
  const Case cases[] = {
      {"year,minimum\n1991,1e999\n", 2, "column minimum: 1e999 is too large"},
      {"year,minimum\n1991,nan\n", 2, "column minimum: \"nan\" is not a number"},
      {"year,minimum\n1991,0x10\n", 2, "column minimum: \"0x10\" is not a number"},
      {"year,minimum\n0,1\n", 2, "column year: \"0\" is not a year (a whole number from 1 to 9999)"},
      {"year,minimum,q30\n1991,1,2\n", 0, ""},  // other columns are let be
      {"year;minimum\n1991;1\n", 1, "the header lacks the columns year, minimum; it has the column \"year;minimum\""},
      {"", 1, "no header row: the input is empty"},
      {"year,minimum\n1991,12345678901234567\n", 2,
       "a row longer than 16 bytes starts on this line (--max-line sets that limit)", 16},
  };
  for (const Case& c : cases) {
    std::vector<climatic_year> years;
    const minima_outcome got = read(c.table, years, c.max_line);
    EXPECT_EQ(got.line, c.line) << c.table;
    EXPECT_EQ(got.message, c.message) << c.table;
  }
}

}  // namespace
