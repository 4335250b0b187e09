/*
 * Checks the lookup of unit names and the choice between the band's unit and --z-units. The second
 * test feeds the lookup's result into resolve_z_units(), so a wrong factor in the table can fail
 * both.
 */
#include "basin/z_units.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr double metre_feet = 1 / 0.3048;
// A survey foot is 1200/3937 m, so this is about 1.000002 international feet.
constexpr double survey_feet = 1200.0 / 3937.0 / 0.3048;

TEST(ZUnits, NamesOfUnitsAsBandsWriteThem) {
  struct Case {
    const char* name;
    double feet;
  };
  // The whole name has to match, so "metres above sea" gives 0 although it starts with a known
  // unit; "yd" is a length but has no entry in the table.
  const Case cases[] = {
      {"m", metre_feet},
      {"metre", metre_feet},
      {"Meters", metre_feet},
      {"METER", metre_feet},
      {"ft", 1},
      {"Foot", 1},
      {"feet", 1},
      {"international foot", 1},
      {"US survey foot", survey_feet},
      {"us-ft", survey_feet},
      {"ftUS", survey_feet},
      {"US_survey_feet", survey_feet},
      {"cm", 0.01 * metre_feet},
      {"mm", 0.001 * metre_feet},
      {"degC", 0},
      {"", 0},
      {"yd", 0},
      {"metres above sea", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(feet_per_unit_named(c.name), c.feet) << c.name;
}

TEST(ZUnits, TheBandsUnitThenTheOption) {
  struct Case {
    const char* declared;
    std::optional<vertical_unit> option;
    double feet;  // what comes out where it is used
    const char* why;
  };
  // The 0 in the refused cases is never compared.
  const Case cases[] = {
      {"", std::nullopt, metre_feet, ""},
      {"", vertical_unit::foot, 1, ""},
      {"", vertical_unit::metre, metre_feet, ""},
      {"ft", std::nullopt, 1, ""},
      {"ft", vertical_unit::foot, 1, ""},
      {"US survey foot", vertical_unit::foot, survey_feet, ""},
      {"metre", vertical_unit::metre, metre_feet, ""},
      {"ft", vertical_unit::metre, 0,
       "the band's unit is \"ft\" but --z-units says m: leave --z-units out to use "
       "the band's unit"},
      {"cm", vertical_unit::metre, 0,
       "the band's unit is \"cm\" but --z-units says m: leave --z-units out to use "
       "the band's unit"},
      {"m", vertical_unit::foot, 0,
       "the band's unit is \"m\" but --z-units says ft: leave --z-units out to use "
       "the band's unit"},
      {"degC", vertical_unit::metre, 0,
       "the band's unit is \"degC\", not a unit of length known here (m, ft, US "
       "survey foot); set it with gdal_edit.py -units m (or ft) DEM"},
  };
  for (const Case& c : cases) {
    double feet = 0;
    const std::string why = resolve_z_units(c.declared, feet_per_unit_named(c.declared), c.option, feet);
    EXPECT_EQ(why, c.why) << c.declared;
    if (why.empty()) {
      // Exact equality shows whose factor was used: "US survey foot" with the foot option must
      // give 1.000002, the band's factor, and not the option's 1.
      EXPECT_EQ(feet, c.feet) << c.declared;
    }
  }
}

}  // namespace
