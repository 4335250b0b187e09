/*
 * Turns a band's unit name into feet per unit and settles it against --z-units.
 * feet_per_unit_named() looks the name up, and its result goes into resolve_z_units() as
 * declared_feet, where the 0 of an unknown name becomes a refusal. feet_per_z is set only when the
 * returned string is empty.
 */
#include "basin/z_units.h"

#include <cctype>
#include <cmath>

#include "basin/grid_frame.h"
#include "table/quoted.h"

namespace {

struct unit_name {
  const char* name;  // lower case, without spaces, hyphens or underscores
  double metres;
};

// Names must be spelled as unit_key() leaves them, or they can never match: "US survey-foot"
// becomes "ussurveyfoot".
constexpr unit_name unit_names[] = {
    {"m", 1},
    {"metre", 1},
    {"metres", 1},
    {"meter", 1},
    {"meters", 1},
    {"ft", international_foot},
    {"foot", international_foot},
    {"feet", international_foot},
    {"internationalfoot", international_foot},
    {"usft", us_survey_foot},
    {"ftus", us_survey_foot},
    {"ussurveyfoot", us_survey_foot},
    {"ussurveyfeet", us_survey_foot},
    {"surveyfoot", us_survey_foot},
    {"footus", us_survey_foot},
    {"usfoot", us_survey_foot},
    {"cm", 0.01},
    {"centimetre", 0.01},
    {"centimeter", 0.01},
    {"mm", 0.001},
    {"millimetre", 0.001},
    {"millimeter", 0.001},
};

std::string unit_key(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == ' ' || c == '-' || c == '_' || c == '.') continue;
    // The cast matters: tolower() is undefined for a negative char.
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

}  // namespace

double feet_per_unit_named(std::string_view name) {
  const std::string key = unit_key(name);
  for (const unit_name& unit : unit_names) {
    if (key == unit.name) return unit.metres / international_foot;
  }
  return 0;
}

std::string resolve_z_units(const std::string& declared, double declared_feet, std::optional<vertical_unit> option,
                            double& feet_per_z) {
  // No option counts as metres, which matters only when the band declares nothing.
  const double option_feet = option == vertical_unit::foot ? 1.0 : 1.0 / international_foot;
  if (declared.empty()) {
    feet_per_z = option_feet;
    return std::string();
  }
  // Written as a negation so that NaN is refused along with 0.
  if (!(declared_feet > 0)) {
    return "the band's unit is " + quoted(declared) +
           ", not a unit of length known here (m, ft, US survey foot); set it with gdal_edit.py -units m (or ft) DEM";
  }
  // A US survey foot agrees with --z-units ft: they differ by 2 parts in a million.
  if (option && std::fabs(declared_feet / option_feet - 1) > 1e-5) {
    return "the band's unit is " + quoted(declared) + " but --z-units says " +
           (*option == vertical_unit::metre ? "m" : "ft") + ": leave --z-units out to use the band's unit";
  }
  feet_per_z = declared_feet;
  return std::string();
}
