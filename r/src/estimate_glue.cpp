// The estimates of the program's own core for R: one call estimates every
// site of equal-length vectors (the R side recycles them) and returns the
// batch's result columns; the ranges come from the same core's tables.

#include <Rcpp.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "models/characteristics.h"
#include "models/region_id.h"
#include "site/column_names.h"
#include "site/site_estimate.h"
#include "table/name_folding.h"

namespace {

constexpr double not_estimated = std::numeric_limits<double>::quiet_NaN();

// Regions the R side lets through are whole numbers of at most 2^53 or NA;
// anything larger is clamped to a number that names no region.
long long region_number_of(double region) {
  constexpr double largest = 9007199254740992.0;  // 2^53
  return static_cast<long long>(std::fmax(-largest, std::fmin(largest, region)));
}

// A share as the batch holds it: NA (not given) is 0; a share it could use
// is rounded to 32 bits, as the batch rounds the decimal it reads; a share
// it refuses (below 0, above 100) stays as given, so that the status shows
// the number the caller gave.
//   NA -> 0,  40.6 -> 40.599998474121094 (float 40.6),  -0.1 -> -0.1
double share_of(double given) {
  if (std::isnan(given)) return 0.0;
  if (!(std::fabs(given) <= std::numeric_limits<float>::max())) return given;
  const float rounded = static_cast<float>(given);
  return rounded >= 0.0f && rounded <= 100.0f ? double{rounded} : given;
}

// The columns of a run of `count` sites, filled one site at a time.
struct result_columns_of_run {
  std::array<Rcpp::NumericVector, 6> values;
  Rcpp::CharacterVector status, note;
  Rcpp::NumericVector p_zero;

  explicit result_columns_of_run(R_xlen_t count) : status(count), note(count), p_zero(count) {
    for (auto& column : values) column = Rcpp::NumericVector(count);
  }

  // A float widens to a double exactly; a refused site's values are NA.
  void put(R_xlen_t i, const site_outcome& outcome) {
    const region_estimates& r = outcome.results;
    const std::array<float, 6> six{r.q72.value, r.q72.lower, r.q72.upper, r.q710.value, r.q710.lower, r.q710.upper};
    for (std::size_t k = 0; k < six.size(); ++k) {
      values[k][i] = outcome.estimated && !std::isnan(six[k]) ? double{six[k]} : NA_REAL;
    }
    status[i] = outcome.status;
    note[i] = outcome.note;
    p_zero[i] = std::isnan(outcome.p_zero) ? NA_REAL : outcome.p_zero;
  }

  Rcpp::List list() const {
    Rcpp::List out(9);
    Rcpp::CharacterVector names(9);
    for (std::size_t k = 0; k < added_columns.size(); ++k) names[k] = std::string(added_columns[k]);
    for (std::size_t k = 0; k < values.size(); ++k) out[k] = values[k];
    out[6] = status;
    out[7] = note;
    out[8] = p_zero;
    out.attr("names") = names;
    return out;
  }
};

}  // namespace

// Every site of vectors of one length: region (NA for a basin across
// regions), area, slope, precip (NA: not given) and, when `has_shares`, the
// three shares (NA: not given). The values are rounded to 32 bits here, as
// the batch rounds the decimals it reads.
//   estimate_sites(3, 100, 10, NA, ...) -> q72 0.86..., status "ok"
// [[Rcpp::export]]
Rcpp::List estimate_sites(Rcpp::NumericVector region, Rcpp::NumericVector area, Rcpp::NumericVector slope,
                          Rcpp::NumericVector precip, Rcpp::NumericVector pct_region1, Rcpp::NumericVector pct_region2,
                          Rcpp::NumericVector pct_region3, bool has_shares, bool extrapolate) {
  const R_xlen_t count = region.size();
  result_columns_of_run out(count);
  site_outcome outcome;
  const estimate_options options{extrapolate};
  for (R_xlen_t i = 0; i < count; ++i) {
    bool across = false;
    region_shares shares{};
    if (has_shares) {
      const std::array<double, 3> given{pct_region1[i], pct_region2[i], pct_region3[i]};
      for (std::size_t k = 0; k < shares.size(); ++k) {
        across |= !std::isnan(given[k]);
        shares[k] = share_of(given[k]);
      }
    }
    const std::optional<long long> region_number =
        std::isnan(region[i]) ? std::nullopt : std::optional<long long>(region_number_of(region[i]));
    estimate_numbers(region_number, static_cast<float>(area[i]), static_cast<float>(slope[i]),
                     static_cast<float>(precip[i]), across ? &shares : nullptr, options, outcome);
    out.put(i, outcome);
  }
  return out.list();
}

// Each region's characteristics with their units and applicable ranges,
// as `q7est ranges` lists them.
// [[Rcpp::export]]
Rcpp::List range_table() {
  std::vector<int> regions;
  std::vector<std::string> names, units;
  std::vector<double> lowest, highest, not_applicable;
  for (const region_id region : {region_id::one, region_id::two, region_id::three}) {
    for (const characteristic which : characteristics_of(region)) {
      const characteristic_words words = words_of(which);
      const applicable_range range = range_of(region, which);
      regions.push_back(number_of(region));
      names.emplace_back(words.name);
      units.emplace_back(words.unit);
      lowest.push_back(range.lower);
      highest.push_back(range.upper);
      const bool has = judge(region, which, slope_not_applicable) == value_verdict::not_applicable;
      not_applicable.push_back(has ? double{slope_not_applicable} : NA_REAL);
    }
  }
  return Rcpp::List::create(Rcpp::Named("region") = regions, Rcpp::Named("characteristic") = names,
                            Rcpp::Named("unit") = units, Rcpp::Named("lowest") = lowest,
                            Rcpp::Named("highest") = highest, Rcpp::Named("not_applicable") = not_applicable);
}

// A column name as the batch matches a header's: without the blanks
// around it, ASCII letters in lower case.
//   folded_names(" Region") -> "region"
// [[Rcpp::export]]
Rcpp::CharacterVector folded_names(Rcpp::CharacterVector names) {
  Rcpp::CharacterVector out(names.size());
  for (R_xlen_t i = 0; i < names.size(); ++i) {
    out[i] = STRING_ELT(names, i) == NA_STRING ? std::string() : folded(std::string(names[i]));
  }
  return out;
}

// Every site given as the texts of its fields (a cell of a data frame read
// as text: "12 sq mi", "" for NA), read by the batch's own rules: what the
// batch writes for the same rows. `precip` empty when no column holds it.
//   estimate_fields("3", "100", "10", "", ...) -> the batch's row for 3,100,10,
// [[Rcpp::export]]
Rcpp::List estimate_fields(Rcpp::CharacterVector region, Rcpp::CharacterVector area, Rcpp::CharacterVector slope,
                           Rcpp::CharacterVector precip, Rcpp::CharacterVector pct_region1,
                           Rcpp::CharacterVector pct_region2, Rcpp::CharacterVector pct_region3, bool has_precip,
                           bool extrapolate) {
  const R_xlen_t count = region.size();
  const auto text = [](const Rcpp::CharacterVector& column, R_xlen_t i) -> std::string_view {
    if (column.size() == 0 || STRING_ELT(column, i) == NA_STRING) return {};
    return CHAR(STRING_ELT(column, i));
  };
  result_columns_of_run out(count);
  site_outcome outcome;
  const estimate_options options{extrapolate};
  for (R_xlen_t i = 0; i < count; ++i) {
    site_fields fields{text(region, i),
                       text(area, i),
                       text(slope, i),
                       text(precip, i),
                       {text(pct_region1, i), text(pct_region2, i), text(pct_region3, i)}};
    fields.has_precip_column = has_precip;
    estimate_site(fields, options, outcome);
    out.put(i, outcome);
  }
  return out.list();
}
