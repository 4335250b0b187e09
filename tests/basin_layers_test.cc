// The file of `q7est basin --basin`, read back through OGR as a GIS reads
// it: GeoJSON in WGS 84 longitude and latitude with valid polygons and the
// row's columns, a GeoPackage in the raster's own system (an Albers system
// without an EPSG code), and the points file's other columns passed on.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <nlohmann/json.hpp>

#include "basin_rasters.h"
#include "run_program.h"
#include "scratch_dir.h"

namespace {

using q7est_test::run_q7est;
using q7est_test::Scratch;

// A GeoTIFF of width x height cells of `cell` metres in `system` (anything
// OSRSetFromUserInput reads), north-west corner at (x0, y0), band 1 f(row, column).
void write_raster(const std::string& path, const std::string& system, int width, int height, double cell, double x0,
                  double y0, const std::function<double(int, int)>& f) {
  q7est_test::write_dem(path, {system, width, height, x0, y0, cell, cell, ""}, f);
}

// The JSON Lines rows, each as column -> text.
std::vector<std::map<std::string, std::string>> rows_of(const std::string& jsonl) {
  std::vector<std::map<std::string, std::string>> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = jsonl.find('\n', start)) != std::string::npos; start = end + 1) {
    const nlohmann::json row = nlohmann::json::parse(jsonl.substr(start, end - start));
    std::map<std::string, std::string> fields;
    for (const auto& [name, value] : row.items()) {
      fields[name] = value.is_string() ? value.get<std::string>() : value.is_null() ? "" : value.dump();
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

// A feature's field as text ("" when null), a real as the shortest text
// that reads back as the same float: the rows' own form of a float.
std::string field_text(OGRFeatureH feature, const char* name) {
  const int index = OGR_F_GetFieldIndex(feature, name);
  EXPECT_GE(index, 0) << name;
  if (index < 0 || !OGR_F_IsFieldSetAndNotNull(feature, index)) return "";
  return OGR_F_GetFieldAsString(feature, index);
}

// Each feature of the layer, as (kind or layer name) -> features.
struct feature_list {
  std::vector<OGRFeatureH> all;
  ~feature_list() {
    for (OGRFeatureH f : all) OGR_F_Destroy(f);
  }
};

void read_layer(OGRLayerH layer, feature_list& into) {
  OGR_L_ResetReading(layer);
  while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) into.all.push_back(feature);
}

// Hills and hollows over a tilt towards the south edge: basins of many
// shapes, cells of one basin often meeting only at a corner.
double bumpy(int r, int c) {
  return 400 - 2.0 * r + 6 * std::sin(r * 0.45) * std::cos(c * 0.6) + 4 * std::sin(c * 1.7 + r * 0.3) +
         0.5 * ((r * 7 + c * 13) % 5);
}

const char* const utm18 = "EPSG:32618";
constexpr int bumpy_size = 60;
constexpr double bumpy_cell = 30;

TEST(BasinLayers, GeoJsonInLongitudeAndLatitudeWithValidBasinsAndTheirRows) {
  Scratch dir;
  write_raster(dir.at("bumpy.tif"), utm18, bumpy_size, bumpy_size, bumpy_cell, 500000, 4100000, bumpy);
  std::string points = "site_id,x,y\n";
  for (int i = 0; i < 8; ++i) {
    const double x = 500000 + (4.5 + 7 * i) * bumpy_cell;
    points +=
        "S" + std::to_string(i) + "," + std::to_string(x) + "," + std::to_string(4100000 - 58.5 * bumpy_cell) + "\n";
  }
  dir.write("points.csv", points);
  const q7est_test::RunResult run = run_q7est(dir, {"basin", "--dem", "bumpy.tif", "--points", "points.csv", "--region",
                                                    "3", "--extrapolate", "--format", "jsonl", "--basin", "b.geojson"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 8u) << run.out;

  const std::string text = dir.read("b.geojson");
  EXPECT_EQ(text.find("\"crs\""), std::string::npos) << "RFC 7946 has no crs member";
  GDALDatasetH file = GDALOpenEx(dir.at("b.geojson").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(GDALDatasetGetLayerCount(file), 1);
  OGRLayerH layer = GDALDatasetGetLayer(file, 0);
  OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(wgs84, 4326);
  OGRSpatialReferenceH read = OGR_L_GetSpatialRef(layer);
  ASSERT_NE(read, nullptr);
  // Read back as EPSG:4326, its data in longitude, latitude order.
  const char* const same_system[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  EXPECT_TRUE(OSRIsSameEx(read, wgs84, same_system));

  // The outlets where PROJ puts them, longitude first.
  OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
  OSRSetFromUserInput(utm, utm18);
  OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH to_lonlat = OCTNewCoordinateTransformation(utm, wgs84);

  feature_list features;
  read_layer(layer, features);
  std::map<std::string, int> kinds;
  std::size_t basin = 0;
  for (OGRFeatureH feature : features.all) {
    const std::string kind = field_text(feature, "kind");
    ++kinds[kind];
    OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
    ASSERT_NE(geometry, nullptr);
    if (kind == "outlet") {
      const auto& row = rows.at(basin - 1);
      double lon = std::stod(row.at("outlet_x")), lat = std::stod(row.at("outlet_y"));
      ASSERT_TRUE(OCTTransform(to_lonlat, 1, &lon, &lat, nullptr));
      EXPECT_NEAR(OGR_G_GetX(geometry, 0), lon, 1e-7);
      EXPECT_NEAR(OGR_G_GetY(geometry, 0), lat, 1e-7);
    }
    if (kind != "basin") continue;
    ASSERT_LT(basin, rows.size());
    const auto& row = rows[basin++];
    SCOPED_TRACE(row.at("site_id"));
    EXPECT_TRUE(OGR_G_IsValid(geometry));
    // Every column of the row, numbers as numbers.
    for (const char* name : {"site_id", "cells", "region", "status", "note"}) {
      EXPECT_EQ(field_text(feature, name), row.at(name)) << name;
    }
    for (const char* name : {"x", "y", "path_miles", "area", "slope", "q72", "q72_lo", "q72_hi", "q710", "q710_lo",
                             "q710_hi", "p_zero", "outlet_x", "snap_distance"}) {
      const std::string want = row.at(name);
      const std::string got = field_text(feature, name);
      if (want.empty()) {
        EXPECT_EQ(got, "") << name;
      } else {
        EXPECT_NEAR(std::stod(got), std::stod(want), 1e-9 * std::fabs(std::stod(want))) << name;
      }
    }
  }
  EXPECT_EQ(basin, 8u);
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"basin", 8}, {"flow_path", 8}, {"outlet", 8}, {"p10", 8}, {"p85", 8}}));
  OCTDestroyCoordinateTransformation(to_lonlat);
  OSRDestroySpatialReference(utm);
  OSRDestroySpatialReference(wgs84);
  GDALClose(file);
}

// A ridge along the diagonal falling to the south-east corner, 1 m a row
// and a column, its sides 0.3 m a cell lower: each ridge cell drains to
// the next down the ridge (2 m over a diagonal beats 1.3 m over a side),
// each side cell parallel to it, and the cells of the east and south edges
// along them to the corner. The basin of the ridge's cell next to the
// corner is the ridge's cells above it (the north-west one too, where an
// edge cell drains inwards), which meet only at corners: a square each, a
// valid MultiPolygon (one ring through the corners would touch itself at
// each).
TEST(BasinLayers, CellsMeetingAtCornersAreSeparatePolygons) {
  Scratch dir;
  constexpr int n = 6;
  write_raster(dir.at("ridge.tif"), utm18, n, n, 30, 500000, 4100000,
               [](int r, int c) { return 1.0 * (2 * (n - 1) - r - c) - 0.3 * std::abs(r - c); });
  for (const char* file : {"ridge.geojson", "ridge.gpkg"}) {
    SCOPED_TRACE(file);
    const q7est_test::RunResult run = run_q7est(dir, {"basin", "--dem", "ridge.tif", "--at", "500135,4099865", "--snap",
                                                      "0", "--region", "3", "--format", "jsonl", "--basin", file});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const int cells = std::stoi(rows_of(run.out).at(0).at("cells"));
    EXPECT_EQ(cells, n - 1) << run.out;
    GDALDatasetH data = GDALOpenEx(dir.at(file).c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(data, nullptr);
    // GeoJSON's one layer is named after the file.
    OGRLayerH layer = GDALDatasetGetLayer(data, 0);
    ASSERT_NE(layer, nullptr);
    feature_list features;
    read_layer(layer, features);
    ASSERT_FALSE(features.all.empty());
    OGRGeometryH outline = OGR_F_GetGeometryRef(features.all.front());
    EXPECT_TRUE(OGR_G_IsValid(outline));
    EXPECT_EQ(OGR_G_GetGeometryCount(outline), cells);
    if (std::string(file).ends_with(".gpkg")) {
      EXPECT_EQ(OGR_G_Area(outline), cells * 900.0);
    }
    GDALClose(data);
  }
}

// A GeoPackage keeps a system without an EPSG code (USGS's Albers over
// the conterminous United States, as a PROJ string) exactly: three layers,
// one geometry type each, every one in the raster's system.
TEST(BasinLayers, GeoPackageKeepsTheRastersSystem) {
  Scratch dir;
  const std::string albers =
      "+proj=aea +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 +x_0=0 +y_0=0 +datum=NAD83 +units=m +no_defs";
  // 7 x 10 cells of 1 km falling 10 m a row towards the south.
  write_raster(dir.at("albers.tif"), albers, 7, 10, 1000, 1500000, 2000000, [](int r, int) { return 10.0 * (9 - r); });
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "albers.tif", "--at", "1503500,1990500", "--region", "3", "--basin", "a.gpkg"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  GDALDatasetH raster = GDALOpenEx(dir.at("albers.tif").c_str(), GDAL_OF_RASTER, nullptr, nullptr, nullptr);
  ASSERT_NE(raster, nullptr);
  GDALDatasetH data = GDALOpenEx(dir.at("a.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(data, nullptr);
  const std::pair<const char*, OGRwkbGeometryType> layers[] = {
      {"basins", wkbMultiPolygon}, {"paths", wkbLineString}, {"points", wkbPoint}};
  ASSERT_EQ(GDALDatasetGetLayerCount(data), 3);
  for (const auto& [name, type] : layers) {
    SCOPED_TRACE(name);
    OGRLayerH layer = GDALDatasetGetLayerByName(data, name);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(OGR_L_GetGeomType(layer), type);
    ASSERT_NE(OGR_L_GetSpatialRef(layer), nullptr);
    EXPECT_TRUE(OSRIsSame(OGR_L_GetSpatialRef(layer), GDALGetSpatialRef(raster)));
  }
  // The strip of column 3, rows 0 to 9, in the raster's own metres.
  OGREnvelope box;
  ASSERT_EQ(OGR_L_GetExtent(GDALDatasetGetLayerByName(data, "basins"), &box, TRUE), OGRERR_NONE);
  EXPECT_EQ(box.MinX, 1503000);
  EXPECT_EQ(box.MaxX, 1504000);
  EXPECT_EQ(box.MinY, 1990000);
  EXPECT_EQ(box.MaxY, 2000000);
  feature_list points;
  read_layer(GDALDatasetGetLayerByName(data, "points"), points);
  std::vector<std::string> kinds;
  for (OGRFeatureH point : points.all) kinds.push_back(field_text(point, "kind"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"outlet", "p10", "p85"}));
  GDALClose(data);
  GDALClose(raster);
}

// The points file's other columns, in its order, after the basin's and
// before the results, in the rows and in the basins' features; a column
// under a name the rows add is refused before anything is written.
TEST(BasinLayers, PointsColumnsPassedOnToRowsAndFeatures) {
  Scratch dir;
  write_raster(dir.at("plane.tif"), utm18, 7, 10, 1000, 500000, 4100000, [](int r, int) { return 10.0 * (9 - r); });
  dir.write("points.csv",
            "river,x,site_id,y,gauge\n"
            "Avon,503500,A,4090500,\"G, 1\"\n"
            "Usk,east,B,4090500,G2\n"
            "Wye,502500,C,4090500,G3\n");
  const q7est_test::RunResult run =
      run_q7est(dir, {"basin", "--dem", "plane.tif", "--points", "points.csv", "--region", "3", "--basin", "p.gpkg"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string header = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(
      header,
      "site_id,x,y,outlet_x,outlet_y,snap_distance,point_cells,cells,path_miles,area,slope,precip,region,pct_region1,"
      "pct_region2,pct_region3,river,gauge,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero");
  EXPECT_NE(run.out.find("\nA,503500,4090500,503500,4090500,0,10,10,5.592340730136006,3.8610215,52.8,,3,,,,Avon,\"G, "
                         "1\",,,,,,,slope 52.8 is out of range"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nB,east,4090500,,,,,,,,,,,,,,Usk,G2,,,,,,,\"x \"\"east\"\" is not a number\",,\n"),
            std::string::npos)
      << run.out;
  GDALDatasetH data = GDALOpenEx(dir.at("p.gpkg").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  ASSERT_NE(data, nullptr);
  feature_list basins;
  read_layer(GDALDatasetGetLayerByName(data, "basins"), basins);
  ASSERT_EQ(basins.all.size(), 2u);
  const std::pair<const char*, const char*> want[][3] = {
      {{"site_id", "A"}, {"river", "Avon"}, {"gauge", "G, 1"}},
      {{"site_id", "C"}, {"river", "Wye"}, {"gauge", "G3"}},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    for (const auto& [name, value] : want[i]) EXPECT_EQ(field_text(basins.all[i], name), value) << name;
  }
  GDALClose(data);

  // Names the rows add, in any case: refused, and nothing on standard output.
  for (const char* taken : {"Note", "area", "q710", "outlet_x"}) {
    SCOPED_TRACE(taken);
    dir.write("taken.csv", std::string("site_id,x,y,") + taken + "\nA,503500,4090500,1\n");
    const q7est_test::RunResult refused =
        run_q7est(dir, {"basin", "--dem", "plane.tif", "--points", "taken.csv", "--region", "3"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err,
              std::string("q7est: taken.csv:1: column \"") + taken + "\" is the name of a result column\n");
    EXPECT_EQ(refused.out, "");
  }
}

}  // namespace
