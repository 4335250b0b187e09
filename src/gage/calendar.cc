/*
 * Converts between civil dates and day numbers by integer arithmetic, and reads and writes ISO
 * text on top of that. day_number and date_of are inverses built on the same March-based years and
 * 400-year eras, so their constants must change together. day_number does not validate its date;
 * parse_iso_date does so before calling it.
 */
#include "gage/calendar.h"

namespace {

// Floor division for the era arithmetic below (days before 1970 are negative).
constexpr int floor_div(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

// Empty text gives true and 0, and `value` may be changed even on false. There is no overflow
// check: callers pass at most four characters.
bool digits(std::string_view text, int& value) {
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// Years counted from March, so that the leap day is the last of its year;
// eras of 400 years, 146097 days each.
int day_number(civil_date date) {
  const int y = date.year - (date.month <= 2 ? 1 : 0);
  const int era = floor_div(y, 400);
  const int year_of_era = y - era * 400;
  const int month_from_march = (date.month + 9) % 12;
  // (153·m + 2)/5 is the number of days before month m counted from March: 0 for March, 31 for
  // April, 61 for May.
  const int day_of_year = (153 * month_from_march + 2) / 5 + date.day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

civil_date date_of(int day) {
  const int z = day + 719468;
  const int era = floor_div(z, 146097);
  const int day_of_era = z - era * 146097;
  // Takes out the leap days so that 365 divides evenly. On the era's last day, 146096, this is
  // (146096 − 100 + 4 − 1)/365 = 399; without the last term it would give 400.
  const int year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int month_from_march = (5 * day_of_year + 2) / 153;
  civil_date date;
  date.day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  date.month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

bool is_leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int days_in_month(int year, int month) {
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return lengths[month - 1];
}

bool parse_iso_date(std::string_view text, int& day) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  civil_date date{};
  if (!digits(text.substr(0, 4), date.year) || !digits(text.substr(5, 2), date.month) ||
      !digits(text.substr(8, 2), date.day)) {
    return false;
  }
  // The month range comes first because days_in_month uses the month as a table index.
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > days_in_month(date.year, date.month)) {
    return false;
  }
  day = day_number(date);
  return true;
}

void write_iso_date(char* out, int day) {
  const civil_date date = date_of(day);
  // Fills the field from its last digit back, padding with zeros (2 in width 2 gives "02"), then
  // moves the captured `out` past it, so the order of the calls sets the layout.
  const auto put = [&out](int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      out[i] = char('0' + value % 10);
      value /= 10;
    }
    out += width;
  };
  put(date.year, 4);
  *out++ = '-';
  put(date.month, 2);
  *out++ = '-';
  put(date.day, 2);
}

std::string iso_date_text(int day) {
  std::string text(iso_date_size, ' ');
  write_iso_date(text.data(), day);
  return text;
}
