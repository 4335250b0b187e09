#pragma once
#include <span>
#include <string>
#include <vector>

#include "gage/annual_minima.h"
#include "gage/at_site.h"

// What an analyst should look at before signing an at-site fit: a short
// record, a skew beyond ±2, a low outlier. The fit is made all the same;
// each warning says what to check.

// Below this many counted years a record is short.
inline constexpr int short_record_years = 20;

// Beyond this size of skew the fitted tail is sensitive.
inline constexpr double extreme_skew = 2.0;

// The one-sided 10 percent critical value K_N of the Grubbs–Beck test for a
// sample of N, by its published approximation
//   K_N = −0.9043 + 3.345·√(log10 N) − 0.4046·log10 N,
// fitted to the tabled values for N from 10 to 149. NaN below 3.
//   grubbs_beck_k(10) -> 2.0361,  grubbs_beck_k(20) -> 2.3847,  grubbs_beck_k(100) -> 3.0170
double grubbs_beck_k(int n);

// The Grubbs–Beck threshold of the fit, cubic feet per second: a nonzero
// minimum below 10^(mean − K_N·sd) of the logs is a low outlier. NaN for a
// fit not made.
double low_outlier_threshold(const at_site_fit& fit);

// The warnings of a fit of the counted `years` (their minima in order, as
// fit_at_site took them), each a sentence without a full stop; none for a
// fit not made.
//   10 years, skew 0.3, no outlier -> {"short record: 10 years counted, fewer than 20; ..."}
std::vector<std::string> fit_warnings(std::span<const climatic_year> years, const at_site_fit& fit);
