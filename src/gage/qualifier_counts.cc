/*
 * Turns the qualifier bits of a daily series into counts, by climatic year and for the whole
 * record, and sets the yearly counts out as a text table. Both tallies use the same bit test. The
 * table pairs years with counts by position, so the two lists must be in the same order.
 */
#include "gage/qualifier_counts.h"

#include "gage/flow_cell.h"

namespace {

// Each bit is tested by itself, so a day can go into two columns: P:e adds 1 to provisional and 1
// to estimated.
void count(qualified_days& counts, unsigned char bits) {
  counts.provisional += (bits & provisional_day) != 0 ? 1 : 0;
  counts.estimated += (bits & estimated_day) != 0 ? 1 : 0;
  counts.ice += (bits & ice_day) != 0 ? 1 : 0;
}

std::string padded(long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::vector<qualified_days> qualified_by_year(const daily_series& series, const std::vector<climatic_year>& years) {
  std::vector<qualified_days> counts(years.size());
  if (series.qualifiers.empty()) return counts;
  for (std::size_t i = 0; i < years.size(); ++i) {
    // Clipping to the record keeps the index below in range; a year wholly outside it gets first >
    // last and zero counts.
    const int first = std::max(years[i].first_day, series.first_day);
    const int last = std::min(years[i].last_day, series.last_day());
    for (int day = first; day <= last; ++day)
      count(counts[i], series.qualifiers[static_cast<std::size_t>(day - series.first_day)]);
  }
  return counts;
}

qualified_days qualified_in(const daily_series& series) {
  qualified_days counts;
  for (const unsigned char bits : series.qualifiers) count(counts, bits);
  return counts;
}

std::string qualifier_section(const daily_series& series, const std::vector<climatic_year>& years,
                              const std::vector<qualified_days>& counts) {
  if (series.qualifiers.empty()) {
    if (series.excluded_bits == 0) return {};
    return "\nDays with qualifiers: none, so none left out for their qualifiers (" +
           qualifier_codes(series.excluded_bits) + ")\n";
  }
  std::string r = "\nDays with qualifiers (P provisional, e estimated, i ice-affected)\n";
  r += "    Year  Provisional  Estimated  Ice-affected\n";
  for (std::size_t i = 0; i < years.size() && i < counts.size(); ++i) {
    const qualified_days& c = counts[i];
    if (!c.any()) continue;
    // The widths 13, 11 and 14 are those of the headings with their two leading blanks.
    r += "    " + std::to_string(years[i].year) + padded(c.provisional, 13) + padded(c.estimated, 11) +
         padded(c.ice, 14) + "\n";
  }
  if (series.excluded_bits != 0) {
    r += "  " + std::to_string(series.excluded) + (series.excluded == 1 ? " day" : " days") +
         " left out for their qualifiers (" + qualifier_codes(series.excluded_bits) + "), as days without a flow\n";
  }
  return r;
}
