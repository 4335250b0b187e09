#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basin/basin_options.h"
#include "basin/basin_trace.h"
#include "basin/flow_grid.h"
#include "basin/grid_frame.h"
#include "basin/vector_file.h"

// The file of --basin, written through OGR: each basin's outline (valid
// polygons, basin_outline.h) with its row's columns, its longest flow path,
// and its outlet and 10 and 85 percent points.
//   GeoPackage: the raster's coordinate system as it is, layers basins
//               (MultiPolygon), paths (LineString) and points (Point, kind
//               outlet, p10 or p85).
//   GeoJSON:    one FeatureCollection, each feature with its kind (basin,
//               flow_path, outlet, p10, p85), in WGS 84 longitude and
//               latitude as RFC 7946 asks, or with keep_crs in the raster's
//               system (outside RFC 7946).
// Nothing here prints; a failure comes back as its reason.

// What the file holds of one basin besides its cells.
struct basin_drawing {
  std::string site_id;
  std::vector<std::size_t> path;                            // cells, source to outlet
  double row10 = 0, column10 = 0, row85 = 0, column85 = 0;  // cell units
  std::span<const std::string_view> values;                 // one for each field, empty for none
};

class basin_layers {
 public:
  // The file, made before any point is measured so that a file that
  // cannot be made fails the run at once.
  [[nodiscard]] std::string create(const std::string& path, const grid_frame& frame, basin_format format,
                                   bool keep_crs);
  // Its layers, once the columns are known (the points file's header read):
  // `fields` the basin features' columns, site_id first.
  [[nodiscard]] std::string start(const grid_frame& frame, const std::vector<basin_field>& fields);
  [[nodiscard]] std::string add(const flow_grid& flow, const basin_extent& basin, const grid_frame& frame,
                                const basin_drawing& drawing);
  // Writes the file out; why that fails, or empty.
  [[nodiscard]] std::string close();

 private:
  vector_file file_;
  void* basins_ = nullptr;  // OGRLayerH: the layer of each kind (one for GeoJSON)
  void* paths_ = nullptr;
  void* points_ = nullptr;
};
