/*
 * Checks the calendar's conversions in two ways: day numbers against the C library's timegm, and
 * ISO texts through a table in which each accepted text is parsed, compared with day_number and
 * written back by both writers.
 */
#include "gage/calendar.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// Against the C library's own calendar: timegm of each date at midnight.
TEST(Calendar, DayNumbersAgreeWithTimegm) {
  // No month is shorter than 28 days, so a step of 7 still lands in every month of the range, with
  // negative day numbers for the dates before 1970.
  for (int day = day_number({1600, 1, 1}); day <= day_number({2400, 12, 31}); day += 7) {
    const civil_date date = date_of(day);
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    ASSERT_EQ(static_cast<long long>(timegm(&tm)), static_cast<long long>(day) * 86400) << date.year;
    ASSERT_EQ(tm.tm_mday, date.day);  // timegm normalises an impossible date
    ASSERT_EQ(day_number(date), day);
  }
}

TEST(Calendar, IsoDates) {
  struct Case {
    const char* text;
    bool ok;
    civil_date date;
  };
  constexpr Case cases[] = {
      {"2000-02-29", true, {2000, 2, 29}},
      {"1970-01-01", true, {1970, 1, 1}},
      {"0001-01-01", true, {1, 1, 1}},
      {"9999-12-31", true, {9999, 12, 31}},
      {"1900-02-29", false, {}},
      {"2001-02-29", false, {}},
      {"2000-02-30", false, {}},
      {"2000-13-01", false, {}},
      {"2000-00-10", false, {}},
      {"0000-01-01", false, {}},
      {"2000-2-29", false, {}},
      {"20000229", false, {}},
      {" 2000-02-29", false, {}},
      {"2000-02-29T00", false, {}},
      {"2000/02/29", false, {}},
      {"2000-0a-29", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    int day = -12345;
    ASSERT_EQ(parse_iso_date(c.text, day), c.ok) << c.text;
    // For a refused text only the verdict is checked, not what day holds afterwards.
    if (!c.ok) continue;
    EXPECT_EQ(day, day_number(c.date)) << c.text;
    // write_iso_date adds no terminator and does not grow the string, so it gets its full size
    // first.
    std::string back(iso_date_size, ' ');
    write_iso_date(back.data(), day);
    EXPECT_EQ(back, c.text);
    EXPECT_EQ(iso_date_text(day), c.text);
  }
}

}  // namespace
