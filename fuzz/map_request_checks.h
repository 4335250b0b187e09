// What the fuzz target of the map's request reading checks on one input,
// shared by the libFuzzer target and the replay of kept inputs in the
// ordinary test run. The bytes up to the first line feed are a tile's name
// (what follows /api/v1/map/tiles/), the rest a basin's query:
//   - a tile name read is exactly the canonical "Z/X/Y.png" of what was
//     read, its zoom at most 30; and whether it is on a raster is answered
//     for any size without fault;
//   - a basin query read gives one point, x with y or lon with lat, and a
//     region of 1 to 3 if any; one refused gives a reason, which starts with
//     the parameter it names.
#ifndef Q7EST_FUZZ_MAP_REQUEST_CHECKS_H_
#define Q7EST_FUZZ_MAP_REQUEST_CHECKS_H_

#include <string>
#include <string_view>

#include "basin/map_answers.h"
#include "basin/map_tiles.h"

namespace q7est_fuzz {

inline std::string check_tile_name(std::string_view name) {
  const std::optional<tile_name> tile = read_tile_name(name);
  if (!tile) return {};
  const std::string canonical =
      std::to_string(tile->zoom) + "/" + std::to_string(tile->column) + "/" + std::to_string(tile->row) + ".png";
  if (canonical != name) return "tile name " + std::string(name) + " read as " + canonical;
  if (tile->zoom > 30) return "zoom past 30: " + canonical;
  for (const std::size_t across : {std::size_t{1}, std::size_t{300}, std::size_t{100000}}) {
    const bool on = tile_on_raster(across, across, tile->zoom, tile->column, tile->row);
    if (on && tile->zoom > top_zoom(across, across)) return "a tile past the top zoom is on the raster: " + canonical;
  }
  return {};
}

inline std::string check_basin_query(std::string_view query) {
  basin_query read;
  std::string parameter;
  const std::string why = read_basin_query(query, read, parameter);
  if (!why.empty()) {
    if (!parameter.empty() && !why.starts_with(parameter + ": ")) return "a refusal naming another parameter: " + why;
    return {};
  }
  if (!parameter.empty()) return "a parameter named without a refusal";
  const bool plane = read.x && read.y && !read.lon && !read.lat;
  const bool lonlat = read.lon && read.lat && !read.x && !read.y;
  if (!plane && !lonlat) return "a query read without one point: " + std::string(query);
  if (read.region && (*read.region < 1 || *read.region > 3)) return "region " + std::to_string(*read.region);
  return {};
}

inline std::string check_map_request(std::string_view input) {
  const std::size_t end = input.find('\n');
  const std::string_view name = input.substr(0, end);
  if (std::string problem = check_tile_name(name); !problem.empty()) return problem;
  return end == std::string_view::npos ? std::string() : check_basin_query(input.substr(end + 1));
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_MAP_REQUEST_CHECKS_H_
