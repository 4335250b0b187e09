// What `q7est basin` says of a point beyond its figures, run as a child
// process on a tilted plane written here through GDAL: the raster's extent
// for a point off it (in the point's own system, and whether its numbers
// swapped would lie on it), the nearest stream for a basin too small to be
// one, and the note when the default snap moves the point onto a larger
// stream. Stdout, stderr and the exit status compared whole.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include "basin_rasters.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

using q7est_test::Scratch;

constexpr double mile = 1609.344;

// plane.tif: 7 x 10 cells of 1 km in UTM zone 18N, north-west corner at
// (500000, 4100000), falling 10 m a row towards the south edge. Each column
// drains down itself, so the cell of row r drains r + 1 cells (rows 0 to r
// of its column).
void write_plane(const std::string& path) {
  q7est_test::write_dem(path, {"EPSG:32618", 7, 10, 500000, 4100000, 1000, 1000, ""},
                        [](int r, int) { return 10.0 * (9 - r); });
}

q7est_test::RunResult run_basin(const Scratch& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"basin", "--dem", "plane.tif", "--region", "3"});
  return q7est_test::run_q7est(dir, args);
}

// The shortest text that reads back as the value (std::to_chars).
template <typename T>
std::string shortest(T value) {
  char digits[64];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::string(digits, end);
}

// A longitude or latitude by PROJ, of a point of the plane's system.
void lonlat_of(double x, double y, double& lon, double& lat) {
  OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
  OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(utm, 32618);
  OSRSetWellKnownGeogCS(wgs84, "WGS84");
  OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(utm, wgs84);
  lon = x;
  lat = y;
  EXPECT_TRUE(OCTTransform(transform, 1, &lon, &lat, nullptr));
  OCTDestroyCoordinateTransformation(transform);
  OSRDestroySpatialReference(utm);
  OSRDestroySpatialReference(wgs84);
}

// A degree rounded outwards to 6 decimals, trailing zeros dropped.
std::string degrees(double value, bool up) {
  const double rounded = (up ? std::ceil(value * 1e6) : std::floor(value * 1e6)) / 1e6;
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", rounded);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

const std::string header =
    "site_id,x,y,outlet_x,outlet_y,snap_distance,point_cells,cells,path_miles,area,slope,precip,region,"
    "pct_region1,pct_region2,pct_region3,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n";

// The row of a point of the plane's column 3 (x 503500) whose basin is
// `cells` cells of its column: the path (cells - 1) km, the area
// `cells` km^2, the slope 10 m a km = 52.8 ft/mi, out of region 3's range
// (3.8 to 21.9 feet per mile), and so is the area below 3.7 square miles.
std::string row(const std::string& y, const std::string& outlet_y, const std::string& snap, int point_cells, int cells,
                const std::string& note) {
  const float area = static_cast<float>(cells * 1e6 / (mile * mile));
  const double path = (cells - 1) * 1000 / mile;
  // Every such basin takes in row 0's cell, on the raster's north edge,
  // where water from beyond the raster would enter it: the note says so
  // first.
  const std::string cut_off =
      "the basin reaches the raster's edge or nodata at 1 cell: it may extend beyond the "
      "raster, its area at least " +
      shortest(area) + " square miles";
  const std::string whole_note = note.empty() ? cut_off : cut_off + "; " + note;
  const std::string quoted_note = "\"" + whole_note + "\"";
  const std::string small =
      area < 3.7f ? "area " + shortest(area) + " is out of range: region 3 takes 3.7 to 510; " : std::string();
  return ",503500," + y + ",503500," + outlet_y + "," + snap + "," + std::to_string(point_cells) + "," +
         std::to_string(cells) + "," + shortest(path) + "," + shortest(area) + ",52.8,,3,,,,,,,,,," + small +
         "slope 52.8 is out of range: region 3 takes 3.8 to 21.9," + quoted_note + ",\n";
}

// The smallest area of any region's range is region 2's 2.08 square miles:
// ceil(2.08 / (1 km^2 = 0.386102 square miles)) = 6 cells, so the nearest
// "stream" of column 3 is its row 5, the centre (503500, 4094500).
TEST(BasinMessages, PointRowsAndRefusals) {
  Scratch dir;
  write_plane(dir.at("plane.tif"));
  const std::string extent = "the raster, which spans x 500000 to 507000 and y 4090000 to 4100000";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out, err;
    int status;
  };
  const Case cases[] = {
      {"off the raster", {"--at", "1,2"}, "", "q7est: plane.tif: the point 1,2 is outside " + extent + "\n", 1},
      {"its numbers swapped",
       {"--at", "4090500,503500"},
       "",
       "q7est: plane.tif: the point 4090500,503500 is outside " + extent + "; swapped, 503500,4090500 is inside it\n",
       1},
      {"swapped, still off",
       {"--at", "4090500,4090500"},
       "",
       "q7est: plane.tif: the point 4090500,4090500 is outside " + extent + "\n",
       1},
      // Row 0's cell (1 cell) snapped within 2 km to row 2's (3 cells):
      // more than twice; the nearest stream 5 km south.
      {"snapped onto a larger stream, far from one",
       {"--at", "503500,4099500"},
       header + row("4099500", "4097500", "2000", 1, 3,
                    "the snap moved the point 2000 onto a stream of 3 cells, more than twice the 1 at the point: "
                    "--snap 0 keeps its own cell; the nearest stream draining at least 2.08 square miles is 5000 "
                    "from the point, at 503500,4094500: --snap 5000 reaches it"),
       "",
       0},
      // The same snap asked for: no note of it.
      {"a snap given",
       {"--at", "503500,4099500", "--snap", "2000"},
       header + row("4099500", "4097500", "2000", 1, 3,
                    "the nearest stream draining at least 2.08 square miles is 5000 from the point, at "
                    "503500,4094500: --snap 5000 reaches it"),
       "",
       0},
      // Row 1's cell (2 cells) snapped 2 km to row 3's (4): not more than
      // twice.
      {"snapped, twice",
       {"--at", "503500,4098500"},
       header + row("4098500", "4096500", "2000", 2, 4,
                    "the nearest stream draining at least 2.08 square miles is 4000 from the point, at "
                    "503500,4094500: --snap 4000 reaches it"),
       "",
       0},
      // Row 7's cell (8 cells) snapped 1.9 km to row 9's (10, 3.86 square
      // miles, within region 3's areas).
      {"snapped, not twice", {"--at", "503500,4092400"}, header + row("4092400", "4090500", "1900", 8, 10, ""), "", 0},
      // Row 4's cell (5 cells, 1.93 square miles), the stream one cell away.
      {"small, a stream a cell away",
       {"--at", "503500,4095500", "--snap", "0"},
       header + row("4095500", "4095500", "0", 5, 5, ""),
       "",
       0},
      // Row 0's cell drains only itself: refused, the stream 5 km south.
      {"no path",
       {"--at", "503500,4099500", "--snap", "0"},
       "",
       "q7est: plane.tif: the outlet drains no other cell: no flow path to measure; the nearest stream draining at "
       "least 2.08 square miles is 5000 from the point, at 503500,4094500: --snap 5000 reaches it\n",
       1},
  };
  for (const Case& c : cases) {
    const q7est_test::RunResult run = run_basin(dir, c.args);
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(run.exit_status, c.status) << c.what;
  }
}

// --at-lonlat: the extent in longitude and latitude. In UTM the west edge
// (easting 500000) is the central meridian, 75 W; a line of one northing
// lies farthest north on the central meridian and a line of one easting
// farthest from it at its north end, so the box's corners are the raster's:
// east at (507000, 4100000), south at (507000, 4090000), north at (500000,
// 4100000).
TEST(BasinMessages, LonLatPointOffTheRaster) {
  Scratch dir;
  write_plane(dir.at("plane.tif"));
  double lon = 0, lat = 0, east = 0, south = 0, north = 0;
  lonlat_of(507000, 4100000, east, lat);
  lonlat_of(507000, 4090000, lon, south);
  lonlat_of(500000, 4100000, lon, north);
  const std::string extent = "the raster, which spans longitude -75 to " + degrees(east, true) + " and latitude " +
                             degrees(south, false) + " to " + degrees(north, true);
  // Cell (9, 3)'s centre, to 4 decimals (within 10 m of it), swapped.
  lonlat_of(503500, 4090500, lon, lat);
  char swapped[64];
  std::snprintf(swapped, sizeof swapped, "%.4f,%.4f", lat, lon);
  const double typed_lat = std::strtod(swapped, nullptr);
  const double typed_lon =
      std::strtod(std::string(swapped).substr(std::string(swapped).find(',') + 1).c_str(), nullptr);
  struct Case {
    std::string at, err;
  };
  const Case cases[] = {
      {"40,-76", "q7est: plane.tif: the point at longitude 40, latitude -76 is outside " + extent + "\n"},
      {swapped, "q7est: plane.tif: the point at longitude " + shortest(typed_lat) + ", latitude " +
                    shortest(typed_lon) + " is outside " + extent + "; swapped, longitude " + shortest(typed_lon) +
                    ", latitude " + shortest(typed_lat) + " is inside it\n"},
  };
  for (const Case& c : cases) {
    const q7est_test::RunResult run = run_basin(dir, {"--at-lonlat", c.at});
    EXPECT_EQ(run.out, "") << c.at;
    EXPECT_EQ(run.err, c.err) << c.at;
    EXPECT_EQ(run.exit_status, 1) << c.at;
  }
}

}  // namespace
