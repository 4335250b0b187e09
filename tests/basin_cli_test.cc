// `q7est basin` run as a child process on synthetic rasters that the test
// writes through GDAL, with answers worked out by hand: a tilted plane, a
// valley along the grid's diagonal, a pit and a flat, regions, nodata,
// and a file of points.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include "basin_rasters.h"
#include "run_program.h"
#include "usage_line.h"
#include "scratch_dir.h"
#include "table_faults.h"

namespace {

using q7est_test::rows_of;
using q7est_test::run_q7est;
using q7est_test::Scratch;

constexpr double no_data = -9999;

// A GeoTIFF of width x height cells of `cell` units, north-west corner at
// (x0, y0), in EPSG `epsg`, band 1 from f(row, column), -9999 as nodata.
void write_raster(const std::string& path, int epsg, int width, int height, double cell, double x0, double y0,
                  const std::function<double(int, int)>& f) {
  q7est_test::write_dem(path, {"EPSG:" + std::to_string(epsg), width, height, x0, y0, cell, cell, "", no_data}, f);
}

// plane.tif: 7 x 10 cells of 1 km in UTM zone 18N, north-west corner at
// (500000, 4100000), falling 10 m a row towards the south edge. The basin
// of (503500, 4090500), the centre of cell (9, 3), is its column's ten
// cells, the north edge's among them.
void write_plane(const Scratch& dir) {
  write_raster(dir.at("plane.tif"), 32618, 7, 10, 1000, 500000, 4100000, [](int r, int) { return 10.0 * (9 - r); });
}

float as_float(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

constexpr double mile = 1609.344;
constexpr double us_foot = 1200.0 / 3937.0;
const std::string& usage_line = basin_usage_line;

// A plane falling towards the south edge: the basin of a point on the
// lowest row is its whole column, height cells, and its path height - 1
// cells long; in metres, feet and US survey feet.
TEST(BasinCommand, TiltedPlaneBasinIsItsColumnStrip) {
  Scratch dir;
  // Each where its projection's scale is within 0.1 % of 1: the grid's
  // lengths are the ground's as they stand (New York Long Island's zone
  // about its false easting at 40.7 N).
  struct Case {
    int epsg;
    double metres_per_unit;
    int x0, y0;
  };
  for (const Case& c :
       {Case{32618, 1.0, 500000, 4100000}, Case{2222, 0.3048, 500000, 4100000}, Case{2263, us_foot, 984000, 210000}}) {
    const double cell = 1000;
    write_raster(dir.at("plane.tif"), c.epsg, 7, 10, cell, c.x0, c.y0, [](int r, int) { return 10.0 * (9 - r); });
    const std::string x = std::to_string(c.x0 + 3500), y = std::to_string(c.y0 - 9500);
    const q7est_test::RunResult run =
        run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", x + "," + y, "--region", "3"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto rows = rows_of(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    const auto& row = rows[0];
    EXPECT_EQ(row.at("outlet_x"), x);
    EXPECT_EQ(row.at("outlet_y"), y);
    EXPECT_EQ(row.at("snap_distance"), "0");
    EXPECT_EQ(row.at("cells"), "10");
    const double side = cell * c.metres_per_unit;
    EXPECT_EQ(as_float(row.at("area")), static_cast<float>(10 * side * side / (mile * mile))) << c.epsg;
    // 10 metres of fall a cell, the elevations in metres.
    EXPECT_EQ(as_float(row.at("slope")), static_cast<float>(10 / 0.3048 / (side / mile))) << c.epsg;
    EXPECT_DOUBLE_EQ(std::strtod(row.at("path_miles").c_str(), nullptr), 9 * side / mile);
    EXPECT_EQ(row.at("region"), "3");
  }
}

// A valley along the grid's diagonal to its south-east corner: the channel
// (k, k) falls 2a a diagonal step, the sides rise b a cell across, so that
// side cells drain down or along the edge into the channel, the whole grid
// to the corner, and the longest flow path is the channel from the
// north-west corner, n - 1 = `steps` + 1 diagonal steps. Its 10-85 slope is
// the channel's gradient; with 20 steps the 10 and 85 percent points fall
// between cell centres.
TEST(BasinCommand, DiagonalValleyTenEightyFiveSlope) {
  Scratch dir;
  struct Case {
    int epsg;
    double cell;
    const char* z_units;
    double feet_per_z;
    double metres_per_unit;
    int steps;
  };
  const Case cases[] = {
      {32618, 30, "m", 1 / 0.3048, 1.0, 20},
      {32618, 30, "m", 1 / 0.3048, 1.0, 21},
      {2222, 100, "ft", 1.0, 0.3048, 20},
      {32618, 10, "ft", 1.0, 1.0, 21},  // feet of elevation over metres of length
  };
  for (const Case& c : cases) {
    const int n = c.steps + 2;
    const double a = 0.5, b = 1.0;
    write_raster(dir.at("valley.tif"), c.epsg, n, n, c.cell, 600000, 4000000,
                 [&](int r, int col) { return a * (2 * (n - 1) - r - col) + b * std::abs(r - col); });
    const std::string corner_x = std::to_string(600000 + (n - 0.5) * c.cell);
    const std::string corner_y = std::to_string(4000000 - (n - 0.5) * c.cell);
    const q7est_test::RunResult run = run_q7est(dir, {"basin", "--dem", "valley.tif", "--z-units", c.z_units, "--at",
                                                      corner_x + "," + corner_y, "--region", "3"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const auto rows = rows_of(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    const auto& row = rows[0];
    EXPECT_EQ(row.at("cells"), std::to_string(n * n));
    const double diagonal_miles = std::sqrt(2.0) * c.cell * c.metres_per_unit / mile;
    EXPECT_NEAR(std::strtod(row.at("path_miles").c_str(), nullptr), (n - 1) * diagonal_miles, 1e-12);
    const double gradient = 2 * a * c.feet_per_z / diagonal_miles;  // feet per mile
    EXPECT_NEAR(as_float(row.at("slope")), static_cast<float>(gradient), 1e-6 * gradient) << c.epsg << " " << c.steps;
  }
}

// A flat at 100 m behind a wall of 110 m, open at one cell of the south
// edge, with a pit in the flat: filled and drained, every cell is in the
// basin of the gap, the wall's draining inwards.
TEST(BasinCommand, PitAndFlatAreFilledAndDrained) {
  Scratch dir;
  write_raster(dir.at("flat.tif"), 32618, 7, 6, 100, 500000, 4100000, [](int r, int c) {
    if (r == 5 && c == 3) return 100.0;
    if (r == 0 || c == 0 || r == 5 || c == 6) return 110.0;
    return r == 2 && c == 2 ? 95.0 : 100.0;
  });
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "flat.tif", "--at", "500350,4099450", "--region", "3", "--snap", "0"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const auto rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("cells"), "42");
  EXPECT_EQ(as_float(rows[0].at("area")), static_cast<float>(42 * 100.0 * 100.0 / (mile * mile)));
}

// A V-valley of 7 x 8 cells of 100 m whose channel (column 3, 1 m a row)
// enters from the north edge, its sides (10 m a column) cut by the side
// edges: the whole grid drains to the outlet, and 21 cells of the boundary
// let water in, where the ground rises towards the edge (the north edge's
// 7, rows 1 to 6 of both side columns, the two south corners). And a plane
// with a hole above the outlet's strip: the hole's cell below it heads the
// strip. The estimate stands, with a note; --whole-basins refuses the row.
TEST(BasinCommand, CutOffBasinSaysSoOrIsRefused) {
  Scratch dir;
  write_raster(dir.at("cropped.tif"), 32618, 7, 8, 100, 500000, 4100000,
               [](int r, int c) { return (7 - r) + 10.0 * std::abs(c - 3); });
  write_raster(dir.at("holed.tif"), 32618, 7, 12, 100, 500000, 4100000,
               [](int r, int c) { return r == 5 && c == 3 ? no_data : 11.0 - r; });
  struct Case {
    const char* dem;
    const char* at;
    const char* cells;
    const char* cut_off;
  };
  const Case cases[] = {{"cropped.tif", "500350,4099250", "56", "21 cells"},
                        {"holed.tif", "500350,4098850", "6", "1 cell"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dem);
    const std::vector<std::string> args = {"basin",    "--dem", c.dem,    "--at", c.at,
                                           "--region", "3",     "--snap", "0",    "--extrapolate"};
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto rows = rows_of(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    const auto& row = rows[0];
    EXPECT_EQ(row.at("cells"), c.cells);
    const std::string words = std::string("the basin reaches the raster's edge or nodata at ") + c.cut_off +
                              ": it may extend beyond the raster, its area at least " + row.at("area") +
                              " square miles";
    EXPECT_EQ(row.at("status"), "extrapolated");
    EXPECT_NE(row.at("q710"), "");
    // One of the note's parts ("; " between them) is the cut-off's.
    const std::string& note = row.at("note");
    EXPECT_NE(("; " + note + "; ").find("; " + words + "; "), std::string::npos) << note;

    std::vector<std::string> whole = args;
    whole.push_back("--whole-basins");
    const q7est_test::RunResult refused = run_q7est(dir, whole);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, std::string("q7est: ") + c.dem + ": " + words + " (--whole-basins)\n");
  }
  // In a points file the refused basin is a row with its refusal.
  dir.write("points.csv", "site_id,x,y\nA,500350,4099250\n");
  const q7est_test::RunResult points = run_q7est(dir, {"basin", "--dem", "cropped.tif", "--points", "points.csv",
                                                       "--region", "3", "--snap", "0", "--whole-basins"});
  EXPECT_EQ(points.exit_status, 0) << points.err;
  const auto rows = rows_of(points.out);
  ASSERT_EQ(rows.size(), 1u) << points.out;
  EXPECT_EQ(rows[0].at("status").rfind("the basin reaches the raster's edge or nodata at 21 cells: ", 0), 0u)
      << rows[0].at("status");
}

// Two polygons split the strip of a plane 40 / 60 between regions 1 and 3;
// the estimate is the batch's for a row with those values.
TEST(BasinCommand, RegionSharesAreWeightedAsTheBatchWeighsThem) {
  Scratch dir;
  // 8 x 10 cells of 2 km; the strip of column 3 is rows 0 to 9, 10 cells,
  // of which rows 0 to 3 lie in region 1.
  const double cell = 2000, x0 = 500000, y0 = 4100000;
  write_raster(dir.at("plane.tif"), 32618, 8, 10, cell, x0, y0, [](int r, int) { return 4.0 * (10 - r); });
  // Precipitation on a coarser grid of its own, covering more: 56 inches.
  write_raster(dir.at("precip.tif"), 32618, 5, 6, 5000, x0 - 5000, y0 + 5000, [](int, int) { return 56.0; });
  const auto square = [](double west, double south, double east, double north) {
    std::ostringstream text;
    text.precision(17);
    text << "[[[" << west << "," << south << "],[" << east << "," << south << "],[" << east << "," << north << "],["
         << west << "," << north << "],[" << west << "," << south << "]]]";
    return text.str();
  };
  const double east = x0 + 8 * cell, split_y = y0 - 4 * cell, south = y0 - 10 * cell;
  dir.write(
      "regions.geojson",
      "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"EPSG:32618\"}},"
      "\"features\":["
      "{\"type\":\"Feature\",\"properties\":{\"REGION\":1},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":" +
          square(x0, split_y, east, y0) +
          "}},"
          "{\"type\":\"Feature\",\"properties\":{\"REGION\":3},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":" +
          square(x0, south, east, split_y) + "}}]}");
  const std::string at = std::to_string(x0 + 3.5 * cell) + "," + std::to_string(y0 - 9.5 * cell);
  const q7est_test::RunResult run = run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", at, "--precip", "precip.tif",
                                                    "--regions", "regions.geojson", "--region-field", "REGION"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const auto rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 1u) << run.out;
  const auto& row = rows[0];
  EXPECT_EQ(row.at("cells"), "10");
  EXPECT_EQ(row.at("region"), "");
  EXPECT_EQ(row.at("pct_region1"), "40");
  EXPECT_EQ(row.at("pct_region2"), "0");
  EXPECT_EQ(row.at("pct_region3"), "60");
  EXPECT_EQ(row.at("precip"), "56");
  EXPECT_EQ(row.at("status"), "ok");
  EXPECT_NE(row.at("note").find("weighted: 40% region 1, 60% region 3"), std::string::npos) << row.at("note");

  // The batch, given the same values as text.
  dir.write("site.csv", "site_id,region,area,slope,precip,pct_region1,pct_region2,pct_region3\nS,," + row.at("area") +
                            "," + row.at("slope") + ",56,40,0,60\n");
  const q7est_test::RunResult batch = run_q7est(dir, {"batch", "site.csv"});
  ASSERT_EQ(batch.exit_status, 0) << batch.err;
  const auto batch_rows = rows_of(batch.out);
  ASSERT_EQ(batch_rows.size(), 1u);
  for (const char* column : {"q72", "q72_lo", "q72_hi", "q710", "q710_lo", "q710_hi", "status", "p_zero"}) {
    EXPECT_EQ(row.at(column), batch_rows[0].at(column)) << column;
  }
  // The strip's cell on the north edge, the plane rising towards the edge.
  EXPECT_EQ(row.at("note"), batch_rows[0].at("note") +
                                "; the basin reaches the raster's edge or nodata at 1 cell: it may extend beyond the "
                                "raster, its area at least " +
                                row.at("area") + " square miles");

  // A layer of one polygon over everything: the basin is wholly in region 1.
  dir.write("one.geojson",
            "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"EPSG:32618\"}},"
            "\"features\":[{\"type\":\"Feature\",\"properties\":{\"REGION\":\"1\"},\"geometry\":{\"type\":\"Polygon\","
            "\"coordinates\":" +
                square(x0, south, east, y0) + "}}]}");
  const q7est_test::RunResult whole =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", at, "--precip", "precip.tif", "--regions", "one.geojson",
                      "--region-field", "REGION"});
  const auto whole_rows = rows_of(whole.out);
  ASSERT_EQ(whole_rows.size(), 1u) << whole.err;
  EXPECT_EQ(whole_rows[0].at("region"), "1");
  EXPECT_EQ(whole_rows[0].at("pct_region1"), "");
  EXPECT_EQ(whole_rows[0].at("note").find("weighted"), std::string::npos);

  // Precipitation on the same grid but only rows 0 to 3: the basin's rows 4
  // to 9 have no value, and the point is refused.
  write_raster(dir.at("half.tif"), 32618, 8, 4, cell, x0, y0, [](int, int) { return 56.0; });
  const q7est_test::RunResult half =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", at, "--precip", "half.tif", "--region", "1"});
  EXPECT_EQ(half.exit_status, 1);
  EXPECT_EQ(half.err, "q7est: plane.tif: the precipitation raster has no value at 6 of the basin's 10 cells\n");

  // A region that the equations do not know.
  dir.write("bad.geojson",
            "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"REGION\":4},"
            "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":" +
                square(0, 0, 1, 1) + "}}]}");
  const q7est_test::RunResult bad = run_q7est(
      dir, {"basin", "--dem", "plane.tif", "--at", at, "--regions", "bad.geojson", "--region-field", "REGION"});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.err, "q7est: bad.geojson: feature 0 has REGION \"4\": the regions are 1, 2 and 3\n");
  EXPECT_EQ(bad.out, "");
}

// Nodata: water goes round a hole, so the plane's column below a hole at
// row 5 drains to the south edge from row 6 on (without snapping to the
// whole columns beside it); points outside the
// raster or on the hole, and a raster in degrees, are refused.
TEST(BasinCommand, NodataAndOutsideAreRefused) {
  Scratch dir;
  write_raster(dir.at("holed.tif"), 32618, 7, 12, 100, 500000, 4100000,
               [](int r, int c) { return r == 5 && c == 3 ? no_data : 1.0 * (11 - r); });
  const q7est_test::RunResult below =
      run_q7est(dir, {"basin", "--dem", "holed.tif", "--at", "500350,4098850", "--region", "3", "--snap", "0"});
  EXPECT_EQ(below.exit_status, 0) << below.err;
  const auto rows = rows_of(below.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("cells"), "6");

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--at", "500350,4099450"}, "q7est: holed.tif: the point 500350,4099450 is on a cell without data\n"},
      {{"--at", "499999,4099450"},
       "q7est: holed.tif: the point 499999,4099450 is outside the raster, which spans x 500000 to 500700 and y "
       "4098800 to 4100000\n"},
      {{"--at", "500350,4100000.5"},
       "q7est: holed.tif: the point 500350,4100000.5 is outside the raster, which spans x 500000 to 500700 and y "
       "4098800 to 4100000\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"basin", "--dem", "holed.tif", "--region", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }

  const q7est_test::RunResult missing = run_q7est(dir, {"basin", "--dem", "none.tif", "--at", "1,2", "--region", "3"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err.rfind("q7est: none.tif: ", 0), 0u) << missing.err;
}

// --points: the raster conditioned once, a row for each point, a bad point
// refusing its own row only; --at-lonlat lands on the same cell as --at.
TEST(BasinCommand, PointsFileAnswersEachPoint) {
  Scratch dir;
  write_plane(dir);
  dir.write("points.csv",
            "x,site_id,y,remark\n"
            "503500,GOOD,4090500,a\n"
            "403500,AWAY,4090500,b\n"
            "east,WORDS,4090500,c\n"
            "502500,NEXT,4090500\n"
            "502500,SNAP,4092400,d\n");
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--points", "points.csv", "--region", "3", "--extrapolate"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 5u) << run.out;
  EXPECT_EQ(rows[0].at("site_id"), "GOOD");
  EXPECT_EQ(rows[0].at("cells"), "10");
  EXPECT_EQ(rows[0].at("status"), "extrapolated");
  EXPECT_EQ(rows[0].at("remark"), "a");  // passed on, as the batch does
  EXPECT_EQ(rows[3].at("remark"), "");
  EXPECT_EQ(rows[1].at("status"),
            "the point 403500,4090500 is outside the raster, which spans x 500000 to 507000 and y 4090000 to 4100000");
  EXPECT_EQ(rows[1].at("q72"), "");
  EXPECT_EQ(rows[2].at("status"), "x \"east\" is not a number");
  EXPECT_EQ(rows[2].at("x"), "east");
  EXPECT_EQ(rows[2].at("y"), "4090500");
  EXPECT_EQ(rows[3].at("status"), "row has 3 fields, the header has 4");
  // 1.9 cells above the lowest row's centre, snapped within two cells to
  // the lowest row (the largest accumulation of its column).
  EXPECT_EQ(rows[4].at("cells"), "10");
  EXPECT_EQ(rows[4].at("outlet_y"), "4090500");
  EXPECT_EQ(rows[4].at("snap_distance"), "1900");

  // The centre of cell (9, 3) in longitude and latitude, by PROJ.
  OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
  OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(utm, 32618);
  OSRSetWellKnownGeogCS(wgs84, "WGS84");
  OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH to_lonlat = OCTNewCoordinateTransformation(utm, wgs84);
  double lon = 503500, lat = 4090500;
  ASSERT_TRUE(OCTTransform(to_lonlat, 1, &lon, &lat, nullptr));
  OCTDestroyCoordinateTransformation(to_lonlat);
  OSRDestroySpatialReference(utm);
  OSRDestroySpatialReference(wgs84);
  char lonlat[64];
  std::snprintf(lonlat, sizeof lonlat, "%.12f,%.12f", lon, lat);
  const q7est_test::RunResult geographic =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--at-lonlat", lonlat, "--region", "3", "--format", "jsonl"});
  EXPECT_EQ(geographic.exit_status, 0) << geographic.err;
  EXPECT_NE(geographic.out.find("\"outlet_x\":\"503500\",\"outlet_y\":\"4090500\""), std::string::npos)
      << geographic.out;
  EXPECT_NE(geographic.out.find("\"cells\":\"10\""), std::string::npos);
}

// Points from a pipe: each row is handed on before the next read, and a
// stop signal ends the run by that signal with the rows so far written.
TEST(BasinCommand, PointsFromAPipeAndAStopSignal) {
  Scratch dir;
  write_plane(dir);
  q7est_test::ProgramSetup setup;
  setup.args = {"basin", "--dem", "plane.tif", "--points", "-", "--region", "3"};
  setup.directory = dir.path();
  q7est_test::RunningProgram basin(setup);
  ASSERT_TRUE(basin.type("site_id,x,y\nA,503500,4090500\n"));
  ASSERT_TRUE(basin.wait_for_lines(2));
  basin.signal(SIGTERM);
  const q7est_test::RunResult run = basin.finish(true);
  EXPECT_FALSE(run.exited);
  EXPECT_EQ(run.signal, SIGTERM);
  const auto rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 1u) << run.out;
  EXPECT_EQ(rows[0].at("site_id"), "A");
  EXPECT_EQ(rows[0].at("cells"), "10");
}

// Whether a name in the directory is a temporary file of -o's.
bool has_temporary(const Scratch& dir, std::string& temporary) {
  for (const std::string& name : dir.names()) {
    if (name.rfind(".out.csv.", 0) == 0) {
      temporary = name;
      return true;
    }
  }
  return false;
}

// -o FILE, written as the batch writes it: a run stopped by a signal once
// rows were written, or one that stops at a bad line of the points file,
// leaves an earlier FILE as it was and no temporary file.
TEST(BasinCommand, AStoppedOrFailedRunKeepsAnEarlierOutputFile) {
  Scratch dir;
  write_plane(dir);
  dir.write("out.csv", "earlier\n");
  q7est_test::ProgramSetup setup;
  setup.args = {"basin", "--dem", "plane.tif", "--points", "-", "--region", "3", "-o", "out.csv"};
  setup.directory = dir.path();
  {
    q7est_test::RunningProgram basin(setup);
    ASSERT_TRUE(basin.type("site_id,x,y\nA,503500,4090500\n"));
    // The row is handed on before the next read of the points: wait until
    // the temporary file holds it.
    std::string temporary;
    for (int tries = 0; tries < 2000; ++tries) {
      if (has_temporary(dir, temporary) && dir.read(temporary).find("\nA,503500,") != std::string::npos) break;
      ::usleep(10000);
    }
    ASSERT_NE(dir.read(temporary).find("\nA,503500,"), std::string::npos);
    basin.signal(SIGTERM);
    const q7est_test::RunResult run = basin.finish(true);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
  std::string left;
  EXPECT_FALSE(has_temporary(dir, left)) << left;
  EXPECT_EQ(dir.read("out.csv"), "earlier\n");

  const q7est_test::RunResult failed = run_q7est(dir, setup.args, "site_id,x,y\nA,503500,4090500\n\"B,1\n");
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.err,
            "q7est: (standard input):3: unterminated quote: the quoted field that opens here never closes\n");
  EXPECT_EQ(failed.out, "");
  EXPECT_FALSE(has_temporary(dir, left)) << left;
  EXPECT_EQ(dir.read("out.csv"), "earlier\n");
}

TEST(BasinCommand, GeoJsonHoldsTheBasinAndItsPath) {
  Scratch dir;
  write_plane(dir);
  dir.write("old.geojson", "old");
  const q7est_test::RunResult run = run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", "503500,4090500", "--region",
                                                    "3", "--basin", "old.geojson", "--keep-crs"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string geojson = dir.read("old.geojson");
  // The strip of column 3, rows 0 to 9, as one square-cornered polygon
  // from its north-east corner, counterclockwise.
  EXPECT_NE(geojson.find("[ [ [ [ 504000.0, 4100000.0 ], [ 503000.0, 4100000.0 ], [ 503000.0, 4090000.0 ], [ 504000.0, "
                         "4090000.0 ], [ 504000.0, 4100000.0 ] ] ] ]"),
            std::string::npos)
      << geojson;
  // The strip's cell on the north edge, on ground rising towards the edge:
  // the basin is cut off there.
  EXPECT_NE(geojson.find("\"cells\": 10,"), std::string::npos) << geojson;
  EXPECT_NE(geojson.find("\"cut_off\": 1 }"), std::string::npos) << geojson;
  EXPECT_NE(geojson.find("\"kind\": \"flow_path\" }, \"geometry\": { \"type\": \"LineString\", \"coordinates\": [ [ "
                         "503500.0, 4099500.0 ],"),
            std::string::npos);
  // The 10 and 85 percent points: 0.9 and 7.65 km up the 9 km path.
  EXPECT_NE(geojson.find(
                "\"kind\": \"p10\" }, \"geometry\": { \"type\": \"Point\", \"coordinates\": [ 503500.0, 4091400.0 ]"),
            std::string::npos);
  EXPECT_NE(geojson.find(
                "\"kind\": \"p85\" }, \"geometry\": { \"type\": \"Point\", \"coordinates\": [ 503500.0, 4098150.0 ]"),
            std::string::npos);
}

// Files that cannot be read, used or written: one line, status 1, no rows.
TEST(BasinCommand, FilesThatCannotBeUsed) {
  Scratch dir;
  write_plane(dir);
  dir.write("text.tif", "not a raster\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--dem", "none.tif"}, "q7est: none.tif: No such file or directory\n"},
      {{"--dem", "text.tif"}, "q7est: text.tif: not recognized as a supported file format\n"},
      {{"--dem", "plane.tif", "--precip", "none.tif"}, "q7est: none.tif: No such file or directory\n"},
      {{"--dem", "plane.tif", "--regions", "none.gpkg", "--region-field", "R"},
       "q7est: none.gpkg: No such file or directory\n"},
      {{"--dem", "plane.tif", "--basin", "no/such/dir.geojson"},
       "q7est: no/such/dir.geojson: cannot create: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"basin", "--at", "503500,4090500"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (std::find(c.args.begin(), c.args.end(), "--regions") == c.args.end()) {
      args.insert(args.end(), {"--region", "3"});
    }
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // -o: the file holds what standard output would; a run that fails leaves
  // an earlier file as it was.
  const q7est_test::RunResult to_stdout =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", "503500,4090500", "--region", "3"});
  const q7est_test::RunResult to_file =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", "503500,4090500", "--region", "3", "-o", "out.csv"});
  EXPECT_EQ(to_file.exit_status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(dir.read("out.csv"), to_stdout.out);
  const q7est_test::RunResult failed =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", "1,1", "--region", "3", "--output=out.csv"});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(dir.read("out.csv"), to_stdout.out);

  q7est_test::ProgramSetup full;
  full.args = {"basin", "--dem", "plane.tif", "--at", "503500,4090500", "--region", "3"};
  full.directory = dir.path();
  full.stdout_kind = q7est_test::StdoutKind::dev_full;
  const q7est_test::RunResult no_room = q7est_test::run_program_with("", full);
  EXPECT_EQ(no_room.exit_status, 1);
  EXPECT_EQ(no_room.err, "q7est: cannot write the results: No space left on device\n");
  const q7est_test::RunResult unclosed = run_q7est(
      dir, {"basin", "--dem", "plane.tif", "--points", "-", "--region", "3"}, "site_id,x,y\nA,503500,4090500\n\"B,1\n");
  EXPECT_EQ(unclosed.exit_status, 1);
  EXPECT_EQ(unclosed.err,
            "q7est: (standard input):3: unterminated quote: the quoted field that opens here never closes\n");
  EXPECT_EQ(rows_of(unclosed.out).size(), 1u);
}

// The faults of a points file in the words every reader of a table uses
// (tests/table_faults.json, tests/table_faults_test.cc): the fault, status
// 1, and nothing on standard output (its header waits for the file's).
TEST(BasinCommand, PointsFileFaultsInTheBatchsWords) {
  Scratch dir;
  write_plane(dir);
  for (const q7est_test::TableFault& fault : q7est_test::table_faults()) {
    SCOPED_TRACE(fault.what);
    dir.write("points.csv", fault.files.at("points"));
    std::vector<std::string> args = {"basin", "--dem", "plane.tif", "--region", "3", "--points", "points.csv"};
    if (fault.max_line > 0) args.insert(args.end(), {"--max-line", std::to_string(fault.max_line)});
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.err, "q7est: points.csv:1: " + fault.messages.at("points") + "\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
  }
  // The points' columns under names of their own.
  dir.write("renamed.csv", "ID,Easting,Northing\nA,503500,4090500\n");
  const q7est_test::RunResult renamed =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--region", "3", "--points", "renamed.csv", "--column",
                      "site_id=id", "--column", "x=EASTING", "--column=y=northing"});
  EXPECT_EQ(renamed.exit_status, 0) << renamed.err;
  EXPECT_EQ(std::count(renamed.out.begin(), renamed.out.end(), '\n'), 2) << renamed.out;
  EXPECT_NE(renamed.out.find("\nA,503500,4090500,"), std::string::npos) << renamed.out;
  EXPECT_NE(renamed.out.find(",10,5.592340730136006,"), std::string::npos) << renamed.out;  // ten cells, 9 km
  const q7est_test::RunResult wrong =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--region", "3", "--points", "renamed.csv", "--column", "z=Z"});
  EXPECT_EQ(wrong.err,
            "q7est: basin: --column: \"z\" is not a column basin --points reads: site_id, x, y\n" + usage_line);
  EXPECT_EQ(wrong.exit_status, 2);
}

TEST(BasinCommand, WrongCommandLines) {
  Scratch dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--at", "1,2", "--region", "3"}, "q7est: basin: --dem: missing: the elevation raster, --dem DEM\n"},
      {{"--dem", "d.tif", "--region", "3"},
       "q7est: basin: --at: give one of --at X,Y, --at-lonlat LON,LAT and --points FILE\n"},
      {{"--dem", "d.tif", "--at", "1,2"},
       "q7est: basin: --region: missing: --region N, or --regions LAYER --region-field NAME\n"},
      {{"--dem", "d.tif", "--at", "1;2", "--region", "3"}, "q7est: basin: --at: \"1;2\" is not X,Y\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--region", "4"},
       "q7est: basin: --region: \"4\" is not a region: 1, 2 or 3\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--region", "3", "--z-units", "yd"},
       "q7est: basin: --z-units: \"yd\" is not m or ft\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--region", "3", "--dem", "e.tif"}, "q7est: basin: --dem: given twice\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--regions", "r.gpkg"},
       "q7est: basin: --regions: needs --region-field NAME\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--region", "3", "--frobnicate"},
       "q7est: basin: --frobnicate: unknown option\n"},
      {{"--dem"}, "q7est: basin: --dem: a value is missing\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--region", "3", "--basin", "b.shp"},
       "q7est: basin: --basin: \"b.shp\" is neither OUT.gpkg nor OUT.geojson\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--region", "3", "--basin", ".gpkg"},
       "q7est: basin: --basin: \".gpkg\" is neither OUT.gpkg nor OUT.geojson\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--region", "3", "--keep-crs"},
       "q7est: basin: --keep-crs: needs --basin OUT.geojson (a GeoPackage keeps the raster's system)\n"},
      {{"--dem", "d.tif", "--at", "1,2", "--region", "3", "--basin", "b.GPKG", "--keep-crs"},
       "q7est: basin: --keep-crs: needs --basin OUT.geojson (a GeoPackage keeps the raster's system)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"basin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, c.err + usage_line);
    EXPECT_EQ(run.out, "");
  }
  const q7est_test::RunResult help = run_q7est(dir, {"basin", "--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("Measure the basin above a point", 0), 0u);
}

}  // namespace
