#pragma once
#include <cstdint>

// The report of one site: the first four title lines again, a heading that
// names the site and the region, centred on the identifier's length, and the
// two rows of estimates with their 90 percent prediction limits from the
// site record `c1`.
void print_report(const char (&siteid)[32], std::int32_t region);

// The centred heading line.
//   siteid "KL-7", region 3 -> 17 blanks, " Estimate of low flows for KL-7 in region  3", blanks to 80
void build_heading(const char (&siteid)[32], std::int32_t region, char (&heading)[80]);
