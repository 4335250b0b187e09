#pragma once
#include <algorithm>
#include <string_view>

// The six title lines, 80 characters each: each is blank but for one text
// from a given column.
struct banner_lines {
  char line[6][80];
};

//   build_banner().line[2] -> 39 blanks, "By", 39 blanks
constexpr banner_lines build_banner() {
  banner_lines banner{};
  const auto place = [&banner](int at, int column, std::string_view text) {
    char* line = banner.line[at];
    std::fill(line, line + 80, ' ');
    std::copy(text.begin(), text.end(), line + column - 1);
  };
  place(0, 25, "Regionalized Regression Analysis");
  place(1, 14, "of Low-Flow Characteristics on Selected Carrowmey Streams");
  place(2, 40, "By");
  place(3, 25, "Carrowmey Low-Flow Study Team");
  place(4, 14, "(This program computes estimates of the 7-day 2-year and");
  place(5, 14, "7-day 10-year flow values at ungaged sites in Carrowmey.)");
  return banner;
}

// The banner, laid out once.
inline constexpr banner_lines the_banner = build_banner();

// Title line `i` (0 to 5) as a text.
constexpr std::string_view banner_line(int i) { return {the_banner.line[i], sizeof the_banner.line[i]}; }
