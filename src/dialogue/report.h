#pragma once
#include <cstdint>

#include "dialogue/session.h"
#include "models/estimates.h"

// The report of one site: the first four title lines again, a heading that
// names the site and the region, centred on the identifier's length, and the
// two rows of estimates with their 90 percent prediction limits.
void print_report(const dialogue_session& session, const region_estimates& estimates);

// The centred heading line.
//   siteid "KL-7", region 3 -> 17 blanks, " Estimate of low flows for KL-7 in region  3", blanks to 80
void build_heading(const char (&siteid)[32], std::int32_t region, char (&heading)[80]);
