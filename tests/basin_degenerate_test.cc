// Rasters whose figures are no ordinary numbers, or that hold no slope, or
// that are too large to read: `q7est basin` and `q7est network` refuse
// each with its reason before they measure, rather than write nan, inf or
// a slope of a denormal as if estimated.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include "basin_rasters.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

using q7est_test::run_q7est;
using q7est_test::Scratch;

// A system whose lengths are metres as they stand, with no projection for
// PROJ to place: the cells' size is what the raster says.
const std::string local_metres = "LOCAL_CS[\"grid\",UNIT[\"metre\",1]]";

// A plane of 7 x 10 cells falling 10 a row to the south edge.
void write_plane(const std::string& path, const std::string& system, double cell, double x0, double y0) {
  q7est_test::write_dem(path, {system, 7, 10, x0, y0, cell, cell}, [](int r, int) { return 10.0 * (9 - r); });
}

// A GeoTIFF of width x height cells in UTM 18N that holds no block at all
// (GDAL's SPARSE_OK): a few hundred kilobytes on disk however many cells it
// claims.
void write_sparse(const std::string& path, int width, int height) {
  GDALAllRegister();
  char** options = CSLSetNameValue(nullptr, "SPARSE_OK", "TRUE");
  options = CSLSetNameValue(options, "TILED", "YES");
  GDALDatasetH raster = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), width, height, 1, GDT_Float32, options);
  CSLDestroy(options);
  ASSERT_NE(raster, nullptr);
  double transform[6] = {500000, 1, 0, 4100000, 0, -1};
  GDALSetGeoTransform(raster, transform);
  OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
  ASSERT_EQ(OSRImportFromEPSG(system, 32618), OGRERR_NONE);
  char* wkt = nullptr;
  OSRExportToWkt(system, &wkt);
  GDALSetProjection(raster, wkt);
  CPLFree(wkt);
  OSRDestroySpatialReference(system);
  GDALClose(raster);
}

// MemAvailable, in bytes, as /proc/meminfo has it now (0 where it is not).
std::uint64_t available_now() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    unsigned long long kilobytes = 0;
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kilobytes) == 1) return kilobytes * 1024;
  }
  return 0;
}

TEST(BasinDegenerateRasters, AreRefusedWithTheirReason) {
  Scratch dir;
  write_plane(dir.at("tiny.tif"), local_metres, 1e-300, 0, 0);
  write_plane(dir.at("huge.tif"), local_metres, 1e300, 0, 0);
  // 1e-20 m a side: a cell of 1e-40 m^2 is 3.9e-47 square miles, below
  // the least normal float (1.2e-38).
  write_plane(dir.at("dust.tif"), local_metres, 1e-20, 0, 0);
  // The east edge, 1.79e308 + 7e306, is beyond a double.
  write_plane(dir.at("edge.tif"), local_metres, 1e306, 1.79e308, 0);
  // Level everywhere: filled and drained, but no fall along any path.
  q7est_test::write_dem(dir.at("flat.tif"), {"EPSG:32618", 7, 10, 500000, 4100000, 1000, 1000},
                        [](int, int) { return 100.0; });
  write_sparse(dir.at("sparse.tif"), 60000, 60000);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"basin", "--dem", "tiny.tif", "--at", "3.5e-300,-9.5e-300", "--region", "3"},
       "q7est: tiny.tif: the raster's cells are 1e-300 by 1e-300 units: too small to measure\n"},
      {{"basin", "--dem", "huge.tif", "--at", "3.5e300,-9.5e300", "--region", "3"},
       "q7est: huge.tif: the raster's cells are 1e+300 by 1e+300 units: too large to measure\n"},
      {{"basin", "--dem", "dust.tif", "--at", "3.5e-20,-9.5e-20", "--region", "3"},
       "q7est: dust.tif: the raster's cells are 1e-20 by 1e-20 units: too small to measure\n"},
      {{"basin", "--dem", "edge.tif", "--at", "1.79e308,-1", "--region", "3"},
       "q7est: edge.tif: the raster's extent is not finite: east edge inf, south edge -1e+307\n"},
      {{"basin", "--dem", "flat.tif", "--at", "503500,4090500", "--region", "3"},
       "q7est: flat.tif: the basin is flat: no 10-85 slope\n"},
      {{"basin", "--dem", "flat.tif", "--at", "503500,4090500", "--region", "3", "--extrapolate"},
       "q7est: flat.tif: the basin is flat: no 10-85 slope\n"},
      // 60000^2 cells of 9 bytes: 3.24e10 bytes, 30.2 GiB.
      {{"basin", "--dem", "sparse.tif", "--at", "503500,4090500", "--region", "3", "--max-memory", "1G"},
       "q7est: sparse.tif: the raster's 60000 x 60000 cells need 30.2 GiB of memory, more than the 1 GiB "
       "--max-memory allows\n"},
      {{"network", "--dem", "tiny.tif", "--region", "3", "-o", "reaches.csv"},
       "q7est: tiny.tif: the raster's cells are 1e-300 by 1e-300 units: too small to measure\n"},
  };
  for (const Case& c : cases) {
    const q7est_test::RunResult run = run_q7est(dir, c.args);
    EXPECT_EQ(run.exit_status, 1) << c.args[2];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(dir.names().contains("reaches.csv"));
}

// A flat basin among other points is a refused row: its area and path, no
// slope, no estimate.
TEST(BasinDegenerateRasters, AFlatBasinIsARefusedRow) {
  Scratch dir;
  q7est_test::write_dem(dir.at("flat.tif"), {"EPSG:32618", 7, 10, 500000, 4100000, 1000, 1000},
                        [](int, int) { return 100.0; });
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "flat.tif", "--points", "-", "--region", "3", "--snap", "0"},
                "site_id,x,y\nF,503500,4090500\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  const std::string header =
      "site_id,x,y,outlet_x,outlet_y,snap_distance,point_cells,cells,path_miles,area,slope,precip,region,"
      "pct_region1,pct_region2,pct_region3,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero\n";
  ASSERT_TRUE(run.out.starts_with(header)) << run.out;
  const std::string row = run.out.substr(header.size());
  // The outlet is the point's own cell; its path two cells of 1 km (2000 /
  // 1609.344 miles), its area three (3e6 / 1609.344^2 square miles, as a
  // float); then no slope, no precipitation, region or results, and the
  // refusal as the status.
  EXPECT_TRUE(row.starts_with("F,503500,4090500,503500,4090500,0,")) << row;
  EXPECT_TRUE(row.ends_with(",3,1.242742384474668,1.1583065,,,,,,,,,,,,,the basin is flat: no 10-85 slope,,\n")) << row;
}

// A rectangle in UTM 18N as a GeoJSON feature of region `region`.
std::string feature(int region, int west, int south, int east, int north) {
  const std::string w = std::to_string(west), s = std::to_string(south), e = std::to_string(east),
                    n = std::to_string(north);
  return "{\"type\":\"Feature\",\"properties\":{\"REGION\":" + std::to_string(region) +
         "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[" + w + "," + s + "],[" + e + "," + s + "],[" + e +
         "," + n + "],[" + w + "," + n + "],[" + w + "," + s + "]]]}}";
}

// Region layers that do not hold the basin once: part of it in no polygon
// (the share outside, not a sum that falls short of 100), or in two.
TEST(BasinDegenerateRasters, RegionLayersThatDoNotHoldTheBasinOnce) {
  Scratch dir;
  // The plane's column 3, 10 cells of 1 km from y 4100000 down to 4090000.
  write_plane(dir.at("plane.tif"), "EPSG:32618", 1000, 500000, 4100000);
  struct Case {
    std::string features;
    std::string err;
  };
  const Case cases[] = {
      // Region 1 over the four northern rows, nothing over the other six.
      {feature(1, 500000, 4096000, 507000, 4100000),
       "q7est: plane.tif: 60 percent of the basin (6 of its 10 cells) lies outside every region of "
       "regions.geojson\n"},
      // And region 3 over the southern eight: rows 2 and 3 in both.
      {feature(1, 500000, 4096000, 507000, 4100000) + "," + feature(3, 500000, 4090000, 507000, 4098000),
       "q7est: plane.tif: 2 of the basin's 10 cells lie in more than one polygon of regions.geojson: its regions "
       "overlap there\n"},
  };
  for (const Case& c : cases) {
    dir.write("regions.geojson",
              "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
              "\"EPSG:32618\"}},\"features\":[" +
                  c.features + "]}");
    const q7est_test::RunResult run = run_q7est(dir, {"basin", "--dem", "plane.tif", "--at", "503500,4090500",
                                                      "--regions", "regions.geojson", "--region-field", "REGION"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// Without --max-memory the grid is weighed against the memory available.
TEST(BasinDegenerateRasters, ARasterLargerThanTheMemoryAvailable) {
  const std::uint64_t available = available_now();
  if (available == 0 || available >= std::uint64_t{60000} * 60000 * 9) {
    GTEST_SKIP() << "this machine has 30.2 GiB available or no MemAvailable";
  }
  Scratch dir;
  write_sparse(dir.at("sparse.tif"), 60000, 60000);
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "sparse.tif", "--at", "503500,4090500", "--region", "3"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  const std::string start =
      "q7est: sparse.tif: the raster's 60000 x 60000 cells need 30.2 GiB of memory, more than the ";
  EXPECT_TRUE(run.err.starts_with(start) && run.err.ends_with(" GiB available\n")) << run.err;
}

}  // namespace
