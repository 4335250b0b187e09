#pragma once
#include <string>
#include <string_view>

// Dates of the proleptic Gregorian calendar as day numbers: days since
// 1970-01-01, so that consecutive days differ by one and a span of days is
// a subtraction.

struct civil_date {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to the month's length
};

//   day_number({1970, 1, 1}) -> 0,  day_number({2000, 3, 1}) -> 11017
int day_number(civil_date date);

//   date_of(11016) -> {2000, 2, 29}
civil_date date_of(int day);

bool is_leap_year(int year);
int days_in_month(int year, int month);

// An ISO date, exactly "YYYY-MM-DD" (year 0001 to 9999), as a day number.
// False for anything else: another layout, a month or a day that does not
// exist ("2001-02-29"), blanks.
//   "2000-02-29" -> true, 11016;   "2000-2-29", "2000-02-30", "20000229" -> false
bool parse_iso_date(std::string_view text, int& day);

// Room for iso_date's text.
inline constexpr int iso_date_size = 10;

// The ISO text of a day number, at `out` (10 characters, no terminator).
//   11016 -> "2000-02-29"
void write_iso_date(char* out, int day);

// The same text as a string.
//   iso_date_text(11016) -> "2000-02-29"
std::string iso_date_text(int day);
