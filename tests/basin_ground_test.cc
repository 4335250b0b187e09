// `q7est basin` measuring on the ground: the elevations' unit from the
// band's unit type, a raster in longitude and latitude, and projections
// whose scale differs from 1, against areas and lengths worked out here
// independently (PROJ's geodesic polygon area over the basin's outline,
// densified, and geodesic distances between cells' centres).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal.h>
#include <geodesic.h>
#include <ogr_srs_api.h>

#include "basin_rasters.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

using q7est_test::dem_layout;
using q7est_test::run_q7est;
using q7est_test::Scratch;
using q7est_test::write_dem;

constexpr double mile = 1609.344;
constexpr double us_foot = 1200.0 / 3937.0;

// The one output row of a run, column -> field (no field here is quoted).
std::map<std::string, std::string> only_row(const std::string& csv) {
  std::istringstream in(csv);
  std::string header, line;
  std::getline(in, header);
  std::getline(in, line);
  std::map<std::string, std::string> row;
  std::istringstream names(header), fields(line);
  for (std::string name, field; std::getline(names, name, ',') && std::getline(fields, field, ',');) row[name] = field;
  return row;
}

double number(const std::map<std::string, std::string>& row, const std::string& column) {
  return std::strtod(row.at(column).c_str(), nullptr);
}

// A plane falling `fall` a row towards the south edge: the basin of a cell
// of the lowest row is its whole column.
std::function<double(int, int)> plane(const dem_layout& layout, double fall) {
  return [height = layout.height, fall](int r, int) { return fall * (height - 1 - r); };
}

// Places grid coordinates in longitude and latitude, and measures on WGS 84
// (every system here is on it or on a sphere of its semi-major axis's size,
// its points taken as WGS 84's).
class ground_reference {
 public:
  explicit ground_reference(const char* system) {
    OGRSpatialReferenceH from = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(from, system);
    OGRSpatialReferenceH to = OSRCloneGeogCS(from);
    OSRSetAxisMappingStrategy(from, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(to, OAMS_TRADITIONAL_GIS_ORDER);
    transform_ = OCTNewCoordinateTransformation(from, to);
    OSRDestroySpatialReference(from);
    OSRDestroySpatialReference(to);
    geod_init(&wgs84_, 6378137, 1 / 298.257223563);
  }
  ~ground_reference() { OCTDestroyCoordinateTransformation(transform_); }
  ground_reference(const ground_reference&) = delete;
  ground_reference& operator=(const ground_reference&) = delete;

  // The area of the rectangle [west, east] x [south, north] in grid
  // coordinates, its sides cut into 200 pieces each so that the geodesics
  // between its points follow the sides as drawn in the grid.
  double area(double west, double south, double east, double north) const {
    std::vector<double> xs, ys;
    const int pieces = 200;
    const double corners[5][2] = {{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
    for (int side = 0; side < 4; ++side) {
      for (int i = 0; i < pieces; ++i) {
        const double t = static_cast<double>(i) / pieces;
        xs.push_back(corners[side][0] + t * (corners[side + 1][0] - corners[side][0]));
        ys.push_back(corners[side][1] + t * (corners[side + 1][1] - corners[side][1]));
      }
    }
    OCTTransform(transform_, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
    double area = 0;
    geod_polygonarea(&wgs84_, ys.data(), xs.data(), static_cast<int>(xs.size()), &area, nullptr);
    return std::fabs(area);
  }

  // The geodesic between two points in grid coordinates.
  double distance(double x1, double y1, double x2, double y2) const {
    double xs[2] = {x1, x2}, ys[2] = {y1, y2};
    OCTTransform(transform_, 2, xs, ys, nullptr);
    double metres = 0;
    geod_inverse(&wgs84_, ys[0], xs[0], ys[1], xs[1], &metres, nullptr, nullptr);
    return metres;
  }

 private:
  OGRCoordinateTransformationH transform_ = nullptr;
  geod_geodesic wgs84_{};
};

std::string text(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}

// The elevations' unit is the band's where it declares one, --z-units's
// where it does not; the slope of a plane falling 10 units a row of 1 km is
// 10 units' feet a 1000 / 1609.344 mile.
TEST(BasinGround, TheBandsUnitDecidesTheElevations) {
  Scratch dir;
  struct Case {
    const char* unit;
    const char* option;  // --z-units, or empty
    double feet_per_unit;
  };
  const Case cases[] = {
      {"", "", 1 / 0.3048},
      {"", "ft", 1},
      {"", "m", 1 / 0.3048},
      {"ft", "", 1},
      {"ft", "ft", 1},
      {"foot", "", 1},
      {"feet", "", 1},
      {"metre", "", 1 / 0.3048},
      {"m", "m", 1 / 0.3048},
      {"meters", "", 1 / 0.3048},
      {"US survey foot", "", us_foot / 0.3048},
      {"us-ft", "ft", us_foot / 0.3048},
  };
  for (const Case& c : cases) {
    const dem_layout layout{"EPSG:32618", 7, 10, 500000, 4100000, 1000, 1000, c.unit};
    write_dem(dir.at("plane.tif"), layout, plane(layout, 10));
    std::vector<std::string> args = {"basin", "--dem", "plane.tif", "--at", "503500,4090500", "--region", "3"};
    if (*c.option != '\0') args.insert(args.end(), {"--z-units", c.option});
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.exit_status, 0) << c.unit << " " << run.err;
    EXPECT_EQ(run.err, "");
    const auto row = only_row(run.out);
    EXPECT_EQ(std::strtof(row.at("slope").c_str(), nullptr), static_cast<float>(10 * c.feet_per_unit / (1000 / mile)))
        << c.unit << " " << c.option;
  }
}

TEST(BasinGround, ABandsUnitAndZUnitsThatDisagreeAreRefused) {
  Scratch dir;
  struct Case {
    const char* unit;
    const char* option;
    const char* err;
  };
  const Case cases[] = {
      {"ft", "m",
       "q7est: plane.tif: the band's unit is \"ft\" but --z-units says m: leave --z-units out to use the band's "
       "unit\n"},
      {"metre", "ft",
       "q7est: plane.tif: the band's unit is \"metre\" but --z-units says ft: leave --z-units out to use the band's "
       "unit\n"},
      {"US survey foot", "m",
       "q7est: plane.tif: the band's unit is \"US survey foot\" but --z-units says m: leave --z-units out to use the "
       "band's unit\n"},
      {"degC", "",
       "q7est: plane.tif: the band's unit is \"degC\", not a unit of length known here (m, ft, US survey foot); set "
       "it with gdal_edit.py -units m (or ft) DEM\n"},
  };
  for (const Case& c : cases) {
    const dem_layout layout{"EPSG:32618", 7, 10, 500000, 4100000, 1000, 1000, c.unit};
    write_dem(dir.at("plane.tif"), layout, plane(layout, 10));
    std::vector<std::string> args = {"basin", "--dem", "plane.tif", "--at", "503500,4090500", "--region", "3"};
    if (*c.option != '\0') args.insert(args.end(), {"--z-units", c.option});
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.exit_status, 1) << c.unit;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// A plane falling 1 m a row to the south on cells of 0.01 x 0.005 degree at
// 40 N: the basin of a cell of the lowest row is its whole column, its area
// the quadrangle between its parallels and meridians, its path the
// meridian between the first and last centres, the
// same from --at in degrees and from --at-lonlat.
TEST(BasinGround, LongitudeAndLatitudeAreMeasuredOnTheEllipsoid) {
  Scratch dir;
  const dem_layout layout{"EPSG:4326", 7, 12, -75.5, 40.5, 0.01, 0.005};
  write_dem(dir.at("degrees.tif"), layout, plane(layout, 1));
  const ground_reference wgs84("EPSG:4326");
  const double west = -75.47, east = -75.46;
  const double expected_area = wgs84.area(west, 40.5 - 12 * 0.005, east, 40.5);
  const double expected_path = wgs84.distance(-75.465, 40.5 - 0.5 * 0.005, -75.465, 40.5 - 11.5 * 0.005);
  for (const char* how : {"--at", "--at-lonlat"}) {
    const q7est_test::RunResult run =
        run_q7est(dir, {"basin", "--dem", "degrees.tif", how, "-75.465,40.4425", "--region", "3"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto row = only_row(run.out);
    EXPECT_EQ(row.at("cells"), "12");
    EXPECT_EQ(row.at("snap_distance"), "0");
    EXPECT_NEAR(number(row, "area"), expected_area / (mile * mile), 1e-6 * expected_area / (mile * mile));
    EXPECT_NEAR(number(row, "path_miles"), expected_path / mile, 1e-9 * expected_path / mile);
    // 1 m a row over a row's length (the rows' lengths differ by parts in
    // a million).
    const double slope = (1 / 0.3048) / (expected_path / 11 / mile);
    EXPECT_NEAR(number(row, "slope"), slope, 1e-5 * slope);
  }
  // A point 0.0005 degree west of the centre snaps to it: snap_distance is
  // in metres, a twentieth of the middle row's step east.
  const q7est_test::RunResult off =
      run_q7est(dir, {"basin", "--dem", "degrees.tif", "--at", "-75.4655,40.4425", "--region", "3"});
  EXPECT_EQ(off.exit_status, 0) << off.err;
  const auto row = only_row(off.out);
  EXPECT_EQ(row.at("outlet_x"), "-75.465");
  const double middle_step = wgs84.distance(west + 0.005, 40.5 - 6.5 * 0.005, east + 0.005, 40.5 - 6.5 * 0.005);
  EXPECT_NEAR(number(row, "snap_distance"), middle_step / 20, 1e-6);
}

// The raster in degrees with the other inputs: a precipitation raster in
// degrees on a coarser grid of its own (one value, 44 inches, whatever the
// resampling), a regions layer in WGS 84 splitting the column's twelve rows
// at 40.47 N, six and six, and the basin's GeoJSON, in longitude and
// latitude as the raster is: the column's outline and its path down the
// meridian of the column's centres.
TEST(BasinGround, LongitudeAndLatitudeTakePrecipitationRegionsAndLayers) {
  Scratch dir;
  const dem_layout layout{"EPSG:4326", 7, 12, -75.5, 40.5, 0.01, 0.005};
  write_dem(dir.at("degrees.tif"), layout, plane(layout, 1));
  write_dem(dir.at("precip.tif"), {"EPSG:4326", 4, 4, -75.52, 40.52, 0.03, 0.03}, [](int, int) { return 44.0; });
  const auto box = [](const char* region, double south, double north) {
    std::ostringstream text;
    text << "{\"type\":\"Feature\",\"properties\":{\"R\":" << region
         << "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[-75.6," << south << "],[-75.4," << south
         << "],[-75.4," << north << "],[-75.6," << north << "],[-75.6," << south << "]]]}}";
    return text.str();
  };
  dir.write("regions.geojson", "{\"type\":\"FeatureCollection\",\"features\":[" + box("1", 40.47, 40.6) + "," +
                                   box("2", 40.4, 40.47) + "]}");
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "degrees.tif", "--at", "-75.465,40.4425", "--precip", "precip.tif", "--regions",
                      "regions.geojson", "--region-field", "R", "--basin", "basin.geojson"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto row = only_row(run.out);
  EXPECT_EQ(row.at("cells"), "12");
  EXPECT_EQ(row.at("precip"), "44");
  EXPECT_EQ(row.at("region"), "");
  EXPECT_EQ(row.at("pct_region1"), "50");
  EXPECT_EQ(row.at("pct_region2"), "50");
  EXPECT_EQ(row.at("pct_region3"), "0");

  GDALDatasetH data = GDALOpenEx(dir.at("basin.geojson").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(data, nullptr);
  OGRLayerH features = GDALDatasetGetLayer(data, 0);
  ASSERT_NE(features, nullptr);
  OGR_L_SetAttributeFilter(features, "kind = 'basin'");
  OGREnvelope extent;
  ASSERT_EQ(OGR_L_GetExtent(features, &extent, TRUE), OGRERR_NONE);
  EXPECT_NEAR(extent.MinX, -75.47, 1e-9);
  EXPECT_NEAR(extent.MaxX, -75.46, 1e-9);
  EXPECT_NEAR(extent.MinY, 40.44, 1e-9);
  EXPECT_NEAR(extent.MaxY, 40.5, 1e-9);
  OGR_L_SetAttributeFilter(features, "kind = 'flow_path'");
  ASSERT_EQ(OGR_L_GetExtent(features, &extent, TRUE), OGRERR_NONE);
  EXPECT_NEAR(extent.MinX, -75.465, 1e-9);
  EXPECT_NEAR(extent.MaxX, -75.465, 1e-9);
  EXPECT_NEAR(extent.MinY, 40.4425, 1e-9);
  EXPECT_NEAR(extent.MaxY, 40.4975, 1e-9);
  GDALClose(data);
}

// Web Mercator at 50 N (areas there 2.42 times the grid's) and UTM 450 km
// east of its central meridian (0.5 % larger): each corrected to the
// ground, cell by cell of the basin's rows, against the geodesic area of
// the basin's outline and the geodesic of its path.
TEST(BasinGround, AProjectionsScaleIsTakenOut) {
  Scratch dir;
  struct Case {
    const char* system;
    double x0, y0;
  };
  for (const Case& c : {Case{"EPSG:3857", -8400000, 6450000}, Case{"EPSG:32618", 950000, 4500000}}) {
    const dem_layout layout{c.system, 7, 10, c.x0, c.y0, 100, 100};
    write_dem(dir.at("plane.tif"), layout, plane(layout, 1));
    const ground_reference ground(c.system);
    const double expected_area = ground.area(c.x0 + 300, c.y0 - 1000, c.x0 + 400, c.y0);
    const double expected_path = ground.distance(c.x0 + 350, c.y0 - 50, c.x0 + 350, c.y0 - 950);
    // The case is one where the grid's own area is wrong by more than 0.1 %.
    EXPECT_GT(std::fabs(10 * 100 * 100 / expected_area - 1), 1e-3) << c.system;
    const q7est_test::RunResult run = run_q7est(
        dir, {"basin", "--dem", "plane.tif", "--at", text(c.x0 + 350) + "," + text(c.y0 - 950), "--region", "3"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto row = only_row(run.out);
    EXPECT_EQ(row.at("cells"), "10");
    EXPECT_NEAR(number(row, "area"), expected_area / (mile * mile), 1e-5 * expected_area / (mile * mile)) << c.system;
    EXPECT_NEAR(number(row, "path_miles"), expected_path / mile, 1e-6 * expected_path / mile) << c.system;
    const double slope = (1 / 0.3048) / (expected_path / 9 / mile);
    EXPECT_NEAR(number(row, "slope"), slope, 1e-4 * slope) << c.system;
  }
}

// The valley along the grid's diagonal (as in the basin command's tests:
// the channel (k, k) falling 2a a step, the sides rising b a cell across)
// in Web Mercator at 50 N: the basin is the whole grid, its path the
// channel's n - 1 diagonal steps from the north-west corner, each its own
// geodesic.
TEST(BasinGround, AWebMercatorValleyAlongTheDiagonal) {
  Scratch dir;
  const int steps = 21, n = steps + 2;
  const double a = 0.5, b = 1.0, cell = 30, x0 = -8400000, y0 = 6450000;
  const dem_layout layout{"EPSG:3857", n, n, x0, y0, cell, cell};
  write_dem(dir.at("valley.tif"), layout,
            [&](int r, int c) { return a * (2 * (n - 1) - r - c) + b * std::abs(r - c); });
  const ground_reference ground("EPSG:3857");
  const double expected_area = ground.area(x0, y0 - n * cell, x0 + n * cell, y0);
  double expected_path = 0;
  for (int k = 0; k + 1 < n; ++k) {
    expected_path +=
        ground.distance(x0 + (k + 0.5) * cell, y0 - (k + 0.5) * cell, x0 + (k + 1.5) * cell, y0 - (k + 1.5) * cell);
  }
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "valley.tif", "--at",
                      text(x0 + (n - 0.5) * cell) + "," + text(y0 - (n - 0.5) * cell), "--region", "3"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const auto row = only_row(run.out);
  EXPECT_EQ(row.at("cells"), std::to_string(n * n));
  EXPECT_NEAR(number(row, "area"), expected_area / (mile * mile), 1e-5 * expected_area / (mile * mile));
  EXPECT_NEAR(number(row, "path_miles"), expected_path / mile, 1e-6 * expected_path / mile);
  const double slope = 2 * a / 0.3048 / (expected_path / (n - 1) / mile);
  EXPECT_NEAR(number(row, "slope"), slope, 1e-4 * slope);
  // Not the grid's: the cell's diagonal there is 2.42 ^ 0.5 times too long.
  EXPECT_GT((n - 1) * std::sqrt(2.0) * cell / expected_path, 1.5);
}

// UTM from 200 to 500 km east of its central meridian: the areal scale
// (about 1 + x^2 / R^2 times 0.9996^2) goes from 1.0002 to 1.0054 along a
// row, more than one row's correction can take.
TEST(BasinGround, AScaleThatChangesAlongARowIsRefused) {
  Scratch dir;
  const dem_layout layout{"EPSG:32618", 30, 10, 700000, 4500000, 10000, 10000};
  write_dem(dir.at("wide.tif"), layout, plane(layout, 1));
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "wide.tif", "--at", "855000,4405000", "--region", "3"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "q7est: wide.tif: the projection's areal scale changes by 0.5 % along a row of the raster; reproject "
            "it, e.g. gdalwarp -t_srs EPSG:32619 wide.tif projected.tif\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
