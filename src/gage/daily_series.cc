#include "gage/daily_series.h"

#include <cmath>
#include <limits>

day_verdict series_builder::add(int day, double flow) {
  if (flow < 0.0) return day_verdict::negative;
  if (std::isinf(flow)) flow = std::numeric_limits<double>::quiet_NaN();  // no usable flow
  if (series_.flows.empty()) {
    series_.first_day = day;
  } else {
    const long last = series_.last_day();
    if (day == last) return day_verdict::duplicate;
    if (day < last) return day_verdict::out_of_order;
    if (long{day} - series_.first_day >= max_record_days) return day_verdict::too_long;
    const long gap = long{day} - last - 1;
    series_.flows.insert(series_.flows.end(), static_cast<std::size_t>(gap), std::numeric_limits<double>::quiet_NaN());
    series_.gap_days += gap;
  }
  if (std::isnan(flow)) ++series_.listed_missing;
  series_.flows.push_back(flow);
  return day_verdict::added;
}

day_verdict series_of(std::span<const int> days, std::span<const double> flows, daily_series& series,
                      std::size_t& refused_at) {
  series_builder builder(series);
  for (std::size_t i = 0; i < days.size() && i < flows.size(); ++i) {
    const day_verdict verdict = builder.add(days[i], flows[i]);
    if (verdict != day_verdict::added) {
      refused_at = i;
      return verdict;
    }
  }
  return day_verdict::added;
}
