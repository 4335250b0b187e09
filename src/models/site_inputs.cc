#include "models/site_inputs.h"

#include <cmath>

namespace {

// The logarithm at double precision, stored to 32 bits.
float log10_of(double value) { return static_cast<float>(std::log10(value)); }

}  // namespace

site_inputs prepare_inputs(region_id region, const site_characteristics& site) {
  site_inputs in{site.area, site.slope, site.precip, 0.0f, 0.0f, 0.0f};
  if (region == region_id::one) return in;
  in.larea = log10_of(site.area);
  // The slope's logarithm is of the value as given, 99 included.
  in.lslope = log10_of(site.slope);
  if (region == region_id::two) {
    if (site.slope == slope_not_applicable) in.slope = 0.0f;
    in.lprecip = log10_of(double(site.precip) - double(precip_offset));
  }
  return in;
}
