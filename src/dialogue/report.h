#pragma once
#include <cstdint>

// The centred heading line.
//   siteid "KL-7", region 3 -> 17 blanks, " Estimate of low flows for KL-7 in region  3", blanks to 80
void build_heading(const char (&siteid)[32], std::int32_t region, char (&heading)[80]);
