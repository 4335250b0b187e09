#pragma once
#include <optional>
#include <string>
#include <string>
#include <string_view>

#include "basin/basin_sketch.h"
#include "basin/grid_frame.h"

// The texts of the map's answers (basin/map_service.h), from what the basin
// command measured: no GDAL, no locks.

// A tile's name "Z/X/Y.png" read: zoom, column and row, each a whole number
// of at most nine digits; none for any other text.
//   "3/2/5.png" -> {3, 2, 5};   "3/2/5", "../x", "3/-1/2.png", "03/2/5.png" -> none
struct tile_name {
  int zoom = 0;
  std::size_t column = 0, row = 0;
};
std::optional<tile_name> read_tile_name(std::string_view name);

// The query of GET /api/v1/map/basin: x and y in the raster's system, or
// lon and lat, and region (1, 2 or 3) when the service has none of its own.
// Why it cannot be read, or empty; `parameter` names the one at fault.
//   "x=504515&y=4094015"    -> x 504515, y 4094015
//   "lon=-74.9&lat=37"      -> lon -74.9, lat 37
//   "x=1"                   -> "the point is x=X&y=Y in the raster's coordinates, or lon=LON&lat=LAT"
//   "x=1&y=2&dem=/etc/x"    -> "dem: no such parameter (...)", parameter "dem"
//   "x=1&y=2&region=4"      -> "region: \"4\" is not a region: 1, 2 or 3", parameter "region"
struct basin_query {
  std::optional<double> x, y, lon, lat;
  std::optional<int> region;
};
[[nodiscard]] std::string read_basin_query(std::string_view query, basin_query& read, std::string& parameter);

// The body of GET /api/v1/map/basin for an estimated point: the row as
// `q7est basin --at X,Y` writes it (`csv`, header and row) and as its JSON
// Lines object (`jsonl`, one line), then the drawing in the frame's
// coordinates: outline (a GeoJSON MultiPolygon), flow path (source to
// outlet), the 10 and 85 percent points, the outlet and the snap line from
// the point to the outlet.
// `more`: members to add at its end ("\"point_lonlat\":[...]"), or empty.
std::string basin_body(std::string_view csv, std::string_view jsonl, const basin_sketch& sketch,
                       const grid_frame& frame, double x, double y, std::string_view more = {});
