/*
 * Derives the low-outlier threshold from a fit's log moments and words the warnings about that
 * fit. fit_warnings tests the record length, the skew and the outliers in that order, so the
 * messages come out in a fixed order. The years are read only to name outliers, while the
 * threshold comes from the fit, so both must describe the same record.
 */
#include "gage/fit_warnings.h"

#include <cmath>
#include <limits>

#include "gage/gage_output.h"
#include "numbers/number_format.h"
#include "numbers/number_text.h"

double grubbs_beck_k(int n) {
  if (n < 3) return std::numeric_limits<double>::quiet_NaN();
  const double log_n = std::log10(double(n));
  return -0.9043 + 3.345 * std::sqrt(log_n) - 0.4046 * log_n;
}

double low_outlier_threshold(const at_site_fit& fit) {
  if (!fit.fitted) return std::numeric_limits<double>::quiet_NaN();
  const sample_moments& m = fit.moments;
  // With mean 1, sd 0.5 and n 10, 1 - 2.0361*0.5 = -0.018, and 10^-0.018 gives about 0.96 cfs. For
  // n below 3 the NaN of grubbs_beck_k carries through.
  return std::pow(10.0, m.mean - grubbs_beck_k(m.n) * m.sd);
}

namespace {

std::string low_outliers(std::span<const climatic_year> years, const at_site_fit& fit) {
  const double threshold = low_outlier_threshold(fit);
  std::string named;
  int count = 0;
  for (const climatic_year& y : years) {
    // Negating the comparison makes a NaN threshold skip every year, so no outlier is named. Zero
    // minima are skipped because they have no logarithm.
    if (y.verdict != year_verdict::counted || !(y.minimum > 0.0) || !(y.minimum < threshold)) continue;
    if (count++ > 0) named += ", ";
    named += std::to_string(y.year) + " (" + flow_text(y.minimum) + " cfs)";
  }
  if (count == 0) return {};
  const int n = fit.moments.n;
  return std::string(count == 1 ? "a low outlier" : "low outliers") +
         " by the Grubbs-Beck test at the 10 percent level: " + named + (count == 1 ? " is" : " are") + " below " +
         flow_text(threshold) + " cfs, 10^(mean - K_N*sd) with K_N " + number_text(grubbs_beck_k(n), fixed_format(3)) +
         " for " + std::to_string(n) + " nonzero years; " +
         (count == 1 ? "it sways the skew and the low tail: check that year's record"
                     : "they sway the skew and the low tail: check those years' records");
}

}  // namespace

std::vector<std::string> fit_warnings(std::span<const climatic_year> years, const at_site_fit& fit) {
  std::vector<std::string> warnings;
  if (!fit.fitted) return warnings;
  if (fit.years < short_record_years) {
    warnings.push_back("short record: " + std::to_string(fit.years) + " years counted, fewer than " +
                       std::to_string(short_record_years) +
                       "; the skew and the statistics rest on few years (see the confidence limits)");
  }
  // The bound itself is allowed: a skew of exactly 2 or -2 gives no warning.
  if (std::fabs(fit.moments.skew) > extreme_skew) {
    warnings.push_back("station skew " + number_text(fit.moments.skew, fixed_format(4)) +
                       " is beyond -2 to 2: the fitted tail leans on the few lowest minima; check them and "
                       "compare a regional skew");
  }
  if (std::string outliers = low_outliers(years, fit); !outliers.empty()) warnings.push_back(std::move(outliers));
  return warnings;
}
