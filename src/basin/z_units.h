#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "basin/basin_options.h"

// The elevations' unit: the one the raster's band declares, where it
// declares one, and --z-units only where it does not.

// Feet in one unit of the name a band gives its unit (GDAL's unit type),
// letter case, spaces, hyphens and underscores aside; 0 for a name not known
// here.
//   "m", "metre", "Meters"            -> 1 / 0.3048
//   "ft", "foot", "feet"              -> 1
//   "US survey foot", "us-ft", "ftUS" -> 1200 / 3937 / 0.3048
//   "cm"                              -> 0.01 / 0.3048
//   "degC"                            -> 0
double feet_per_unit_named(std::string_view name);

// The feet in one elevation unit, from the band's declared unit (as written,
// empty for none, with its feet from feet_per_unit_named) and --z-units
// (none when not given): why the two cannot be used, or empty.
//   "", 0, none        -> feet_per_z 1 / 0.3048
//   "", 0, foot        -> 1
//   "ft", 1, none      -> 1
//   "ft", 1, metre     -> "the band's unit is \"ft\" but --z-units says m: leave --z-units out to use the band's unit"
//   "US survey foot", 1.000002, foot -> 1.000002 (the two agree within 2 parts in a million)
//   "degC", 0, none    -> "the band's unit is \"degC\", not a unit of length known here (m, ft, US survey foot);
//                          set it with gdal_edit.py -units m (or ft) DEM"
std::string resolve_z_units(const std::string& declared, double declared_feet, std::optional<vertical_unit> option,
                            double& feet_per_z);
