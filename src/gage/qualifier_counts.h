#pragma once
#include <string>
#include <vector>

#include "gage/annual_minima.h"
#include "gage/daily_series.h"

// The days of a record by their qualifiers (flow_cell.h): how many were
// provisional, estimated or ice-affected, in each year and in all.

struct qualified_days {
  long provisional = 0;
  long estimated = 0;
  long ice = 0;
  bool any() const { return provisional + estimated + ice > 0; }
};

// The qualified days of each of `years`, in their order (none without
// qualifiers in the record).
//   days of 2001 qualified P, P, A:e -> {provisional 2, estimated 1, ice 0}
std::vector<qualified_days> qualified_by_year(const daily_series& series, const std::vector<climatic_year>& years);

// The qualified days of the whole record.
qualified_days qualified_in(const daily_series& series);

// The report's table of the years with qualified days, and what was left
// out for its qualifiers; empty for a record without qualifiers, unless
// some were to be left out (then it says none were).
//   Days with qualifiers (P provisional, e estimated, i ice-affected)
//       Year  Provisional  Estimated  Ice-affected
//       2001           31          0             4
//     12 days left out for their qualifiers (P, e), as days without a flow
std::string qualifier_section(const daily_series& series, const std::vector<climatic_year>& years,
                              const std::vector<qualified_days>& counts);
