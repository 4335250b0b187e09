#pragma once
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <functional>
#include <map>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "run_program.h"
#include "scratch_dir.h"

// The rasters the basin command's tests measure, and the run of q7est on
// them in a scratch directory.
namespace q7est_test {

struct dem_layout {
  std::string system;  // as OSRSetFromUserInput takes it: "EPSG:32618", a PROJ string, WKT
  int width, height;
  double x0, y0, dx, dy;               // north-west corner; cell width and height
  std::string unit = {};               // the band's unit type, or none
  std::optional<double> no_data = {};  // the band's nodata value, or none
};

// A GeoTIFF laid out so, band 1 from f(row, column), north up.
inline void write_dem(const std::string& path, const dem_layout& layout, const std::function<double(int, int)>& f) {
  GDALAllRegister();
  GDALDatasetH raster =
      GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), layout.width, layout.height, 1, GDT_Float32, nullptr);
  ASSERT_NE(raster, nullptr);
  double transform[6] = {layout.x0, layout.dx, 0, layout.y0, 0, -layout.dy};
  GDALSetGeoTransform(raster, transform);
  OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
  ASSERT_EQ(OSRSetFromUserInput(system, layout.system.c_str()), OGRERR_NONE);
  char* wkt = nullptr;
  OSRExportToWkt(system, &wkt);
  GDALSetProjection(raster, wkt);
  CPLFree(wkt);
  OSRDestroySpatialReference(system);
  std::vector<float> z;
  for (int r = 0; r < layout.height; ++r) {
    for (int c = 0; c < layout.width; ++c) z.push_back(static_cast<float>(f(r, c)));
  }
  GDALRasterBandH band = GDALGetRasterBand(raster, 1);
  if (!layout.unit.empty()) GDALSetRasterUnitType(band, layout.unit.c_str());
  if (layout.no_data) GDALSetRasterNoDataValue(band, *layout.no_data);
  ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, layout.width, layout.height, z.data(), layout.width, layout.height,
                         GDT_Float32, 0, 0),
            CE_None);
  GDALClose(raster);
}

// q7est with `args` in `dir`, `input` on its standard input.
inline RunResult run_q7est(const Scratch& dir, const std::vector<std::string>& args, const std::string& input = "") {
  ProgramSetup program;
  program.args = args;
  program.directory = dir.path();
  program.seconds_allowed = 60;
  const RunResult run = run_program_with(input, program);
  EXPECT_FALSE(run.timed_out);
  return run;
}

// The fields of one CSV line (quotes as RFC 4180 has them).
inline std::vector<std::string> split_csv_line(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each output row as column -> field.
inline std::vector<std::map<std::string, std::string>> rows_of(const std::string& csv) {
  const std::vector<std::string> lines = lines_of(csv);
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> header = split_csv_line(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = split_csv_line(lines[i]);
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < header.size() && k < fields.size(); ++k) row[header[k]] = fields[k];
    rows.push_back(row);
  }
  return rows;
}

}  // namespace q7est_test
