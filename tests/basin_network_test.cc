// `q7est network` run as a child process on a valley written here through
// GDAL whose stream network is worked out by hand: two arms along row 10
// from the side edges and a short stream down column 10 meet the main
// stem at (11, 10), which runs to the south edge. Every reach's row is the
// basin command's at its outlet; the layers are read back through OGR.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "basin_rasters.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

using q7est_test::rows_of;
using q7est_test::run_q7est;
using q7est_test::Scratch;

constexpr double x0 = 500000, y0 = 4100000, cell = 100;

// 21 x 20 cells of 100 m in UTM zone 18N. North of row 10 the ground falls
// 5 m a row to it and 1 m a column towards column 10; row 10 falls 1 m a
// column to it, (10, 9) and (10, 11) stepping down diagonally onto the main
// stem at (11, 10) (3 m over 141 beats 2 m over 100); south of row 10 the
// ground falls 5 m a column to the stem, which falls 1 m a row to the
// south edge. With streams of 11 cells (0.042 square miles: 10.9 cells of
// a hectare, rounded up) the north slope's columns (10 cells at most) are
// no streams; the arms start at the edges' cells of row 10 (their columns,
// 11 cells), column 10's row 10 cell gathers its column, 11, and the stem's
// cells their rows.
double valley(int r, int c) {
  const int across = std::abs(c - 10);
  if (r < 10) return 10 + across + 5.0 * (10 - r);
  if (r == 10) return c == 10 ? 9 : 10 + across;
  return (19 - r) + 5.0 * across;
}

void write_valley(const Scratch& dir) {
  q7est_test::write_dem(dir.at("valley.tif"), {"EPSG:32618", 21, 20, x0, y0, cell, cell, ""}, valley);
}

std::string centre_x(int column) { return std::to_string(static_cast<long>(x0 + (column + 0.5) * cell)); }
std::string centre_y(int row) { return std::to_string(static_cast<long>(y0 - (row + 0.5) * cell)); }

// The reaches in the order of their heads' cells: the west arm (row 10,
// columns 0 to 9), column 10's one cell on row 10, the east arm (columns
// 20 down to 11), the stem (rows 11 to 19 of column 10); the first three
// flow into the stem, which leaves at the south edge.
struct reach_want {
  int outlet_row, outlet_column;
  const char* downstream;
  std::vector<std::pair<int, int>> line;  // (row, column), the head of the reach below last
};

std::vector<reach_want> wanted() {
  std::vector<reach_want> want(4);
  want[0] = {10, 9, "4", {}};
  for (int c = 0; c <= 9; ++c) want[0].line.push_back({10, c});
  want[1] = {10, 10, "4", {{10, 10}}};
  want[2] = {10, 11, "4", {}};
  for (int c = 20; c >= 11; --c) want[2].line.push_back({10, c});
  want[3] = {19, 10, "", {}};
  for (int r = 11; r <= 19; ++r) want[3].line.push_back({r, 10});
  for (int i = 0; i < 3; ++i) want[i].line.push_back({11, 10});
  return want;
}

// Each reach's row, against the basin command's at its outlet.
TEST(NetworkCommand, EveryReachIsTheBasinCommandsRowAtItsOutlet) {
  Scratch dir;
  write_valley(dir);
  const q7est_test::RunResult run = run_q7est(
      dir, {"network", "--dem", "valley.tif", "--region", "3", "--stream-area", "0.042", "-o", "streams.csv"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  const std::string csv = dir.read("streams.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "reach_id,x,y,outlet_x,outlet_y,snap_distance,point_cells,cells,path_miles,area,slope,precip,region,"
            "pct_region1,pct_region2,pct_region3,downstream_id,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,"
            "p_zero");
  const auto rows = rows_of(csv);
  const std::vector<reach_want> want = wanted();
  ASSERT_EQ(rows.size(), want.size()) << csv;
  // The stem gathers the whole grid; each arm its ten columns' rows 0 to 10
  // and row 11 below them but beside the stem (58 - 5c m there, above the
  // arm's 20 - c): 119 cells.
  const char* cells[] = {"119", "11", "119", "420"};
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& row = rows[i];
    EXPECT_EQ(row.at("reach_id"), std::to_string(i + 1));
    EXPECT_EQ(row.at("downstream_id"), want[i].downstream);
    EXPECT_EQ(row.at("x"), centre_x(want[i].outlet_column));
    EXPECT_EQ(row.at("y"), centre_y(want[i].outlet_row));
    EXPECT_EQ(row.at("cells"), cells[i]);
    const q7est_test::RunResult basin = run_q7est(
        dir, {"basin", "--dem", "valley.tif", "--region", "3", "--snap", "0", "--at", row.at("x") + "," + row.at("y")});
    ASSERT_EQ(basin.exit_status, 0) << basin.err;
    const auto basin_rows = rows_of(basin.out);
    ASSERT_EQ(basin_rows.size(), 1u);
    for (const auto& [name, value] : basin_rows[0]) {
      if (name == "site_id") continue;
      EXPECT_EQ(row.at(name), value) << name;
    }
  }
  // Basins of 11 to 420 hectares lie below region 3's 3.7 square miles.
  EXPECT_EQ(rows[3].at("status").rfind("area 1.6216", 0), 0u) << rows[3].at("status");
  EXPECT_EQ(rows[3].at("q710"), "");
}

// The layers read back: a GeoPackage in the raster's system with a
// LineString a reach, on to the head below, and the row's columns; GeoJSON
// in longitude and latitude.
TEST(NetworkCommand, ReachesAsLayersAGisReads) {
  Scratch dir;
  write_valley(dir);
  for (const char* file : {"streams.gpkg", "streams.geojson"}) {
    SCOPED_TRACE(file);
    const q7est_test::RunResult run =
        run_q7est(dir, {"network", "--dem", "valley.tif", "--region", "3", "--stream-area", "0.042", "-o", file});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    GDALDatasetH data = GDALOpenEx(dir.at(file).c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(data, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(data, 0);
    ASSERT_NE(layer, nullptr);
    const bool geojson = std::string(file).ends_with(".geojson");
    OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(utm, 32618);
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OSRSetWellKnownGeogCS(wgs84, "WGS84");
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(utm, OAMS_TRADITIONAL_GIS_ORDER);
    ASSERT_NE(OGR_L_GetSpatialRef(layer), nullptr);
    EXPECT_TRUE(OSRIsSame(OGR_L_GetSpatialRef(layer), geojson ? wgs84 : utm));
    OGRCoordinateTransformationH to_lonlat = OCTNewCoordinateTransformation(utm, wgs84);
    const std::vector<reach_want> want = wanted();
    EXPECT_EQ(OGR_L_GetFeatureCount(layer, TRUE), static_cast<GIntBig>(want.size()));
    OGR_L_ResetReading(layer);
    for (std::size_t i = 0; i < want.size(); ++i) {
      OGRFeatureH feature = OGR_L_GetNextFeature(layer);
      ASSERT_NE(feature, nullptr);
      EXPECT_EQ(OGR_F_GetFieldAsInteger64(feature, OGR_F_GetFieldIndex(feature, "reach_id")),
                static_cast<GIntBig>(i + 1));
      const int downstream = OGR_F_GetFieldIndex(feature, "downstream_id");
      EXPECT_EQ(OGR_F_IsFieldSetAndNotNull(feature, downstream)
                    ? std::string(OGR_F_GetFieldAsString(feature, downstream))
                    : std::string(),
                want[i].downstream);
      EXPECT_EQ(std::string(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "region"))), "3");
      OGRGeometryH line = OGR_F_GetGeometryRef(feature);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(wkbFlatten(OGR_G_GetGeometryType(line)), wkbLineString);
      EXPECT_TRUE(OGR_G_IsValid(line));
      ASSERT_EQ(OGR_G_GetPointCount(line), static_cast<int>(want[i].line.size()));
      for (std::size_t k = 0; k < want[i].line.size(); ++k) {
        double x = x0 + (want[i].line[k].second + 0.5) * cell, y = y0 - (want[i].line[k].first + 0.5) * cell;
        if (geojson) {
          ASSERT_TRUE(OCTTransform(to_lonlat, 1, &x, &y, nullptr));
        }
        const int at = static_cast<int>(k);
        // GeoJSON keeps 7 decimals of a degree, as RFC 7946 has them.
        EXPECT_NEAR(OGR_G_GetX(line, at), x, geojson ? 6e-8 : 0) << k;
        EXPECT_NEAR(OGR_G_GetY(line, at), y, geojson ? 6e-8 : 0) << k;
      }
      OGR_F_Destroy(feature);
    }
    OCTDestroyCoordinateTransformation(to_lonlat);
    OSRDestroySpatialReference(utm);
    OSRDestroySpatialReference(wgs84);
    GDALClose(data);
  }
}

// Wrong command lines (status 2, the usage line) and files that cannot be
// used (status 1), an earlier -o file kept as it was.
TEST(NetworkCommand, WrongCommandLinesAndFiles) {
  Scratch dir;
  write_valley(dir);
  const std::string usage =
      "Usage: q7est network --dem DEM (--regions LAYER --region-field NAME | --region N) [--precip RASTER]"
      " [--z-units m|ft] [--stream-area SQMI] [--extrapolate] [--keep-crs] -o FILE\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{"--region", "3", "-o", "s.csv"},
       "q7est: network: --dem: missing: the elevation raster, --dem DEM\n" + usage,
       2},
      {{"--dem", "valley.tif", "--region", "3"},
       "q7est: network: --output: missing: the file of the reaches, -o OUT.gpkg|OUT.geojson|OUT.csv\n" + usage,
       2},
      {{"--dem", "valley.tif", "--region", "3", "-o", "s.shp"},
       "q7est: network: --output: \"s.shp\" is none of OUT.gpkg, OUT.geojson and OUT.csv\n" + usage,
       2},
      {{"--dem", "valley.tif", "--region", "3", "--stream-area", "0", "-o", "s.csv"},
       "q7est: network: --stream-area: \"0\" is not an area in square miles\n" + usage,
       2},
      {{"--dem", "valley.tif", "--region", "4", "-o", "s.csv"},
       "q7est: network: --region: \"4\" is not a region: 1, 2 or 3\n" + usage,
       2},
      {{"--dem", "valley.tif", "--region", "3", "--keep-crs", "-o", "s.gpkg"},
       "q7est: network: --keep-crs: needs -o OUT.geojson (a GeoPackage keeps the raster's system)\n" + usage,
       2},
      {{"--dem", "valley.tif", "--region", "3", "--snap", "5", "-o", "s.csv"},
       "q7est: network: --snap: unknown option\n" + usage,
       2},
      {{"--dem", "none.tif", "--region", "3", "-o", "kept.csv"}, "q7est: none.tif: No such file or directory\n", 1},
      {{"--dem", "valley.tif", "--region", "3", "-o", "no/such/dir.csv"},
       "q7est: no/such/dir.csv: cannot open: No such file or directory\n",
       1},
  };
  dir.write("kept.csv", "earlier\n");
  for (const Case& c : cases) {
    std::vector<std::string> args = {"network"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const q7est_test::RunResult run = run_q7est(dir, args);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(dir.read("kept.csv"), "earlier\n");
  const q7est_test::RunResult help = run_q7est(dir, {"network", "--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("Estimate the low flows at every reach", 0), 0u);
}

}  // namespace
