#include "batch/site_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "batch/number_text.h"

namespace {

// The text a batch field would hold for the number: nothing for NaN, the
// whole number for a whole region, else the shortest decimal. The batch's
// own reading of that text is then the value given, so the texts of its
// refusals are the batch's for the same site.
struct number_field {
  char digits[shortest_room];
  std::string_view text() const { return {digits, size}; }
  std::size_t size = 0;
};

number_field region_field(double region) {
  number_field field;
  if (std::isnan(region)) return field;
  char* end = nullptr;
  if (std::trunc(region) == region && std::fabs(region) < 1e18) {
    end = std::to_chars(field.digits, field.digits + sizeof field.digits,
                        static_cast<std::int64_t>(region)).ptr;
  } else {
    end = std::to_chars(field.digits, field.digits + sizeof field.digits, region).ptr;
  }
  field.size = static_cast<std::size_t>(end - field.digits);
  return field;
}

number_field value_field(float value) {
  number_field field;
  if (std::isnan(value)) return field;
  field.size = static_cast<std::size_t>(write_shortest(field.digits, value) - field.digits);
  return field;
}

}  // namespace

bool estimate_numbers(double region, float area, float slope, float precip,
                      site_results& results, std::string& status) {
  const number_field region_text = region_field(region);
  const number_field area_text = value_field(area);
  const number_field slope_text = value_field(slope);
  const number_field precip_text = value_field(precip);
  const site_fields fields{region_text.text(), area_text.text(), slope_text.text(),
                           precip_text.text()};
  return estimate_site(fields, results, status);
}
