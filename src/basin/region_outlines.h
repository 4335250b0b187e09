#pragma once
#include <string>

#include "basin/grid_frame.h"

// The polygons of a regions layer as GeoJSON for a map, in the elevation
// raster's coordinate system (the layer's own transformed to it where they
// differ), each feature's one property its region:
//   {"type":"FeatureCollection","features":[{"type":"Feature","properties":{"region":3},
//    "geometry":{"type":"Polygon","coordinates":[[[500000,4090000],...]]}}, ...]}
// Why the layer cannot be read so, or empty.
[[nodiscard]] std::string region_outlines(const std::string& path, const std::string& field, const grid_frame& frame,
                                          std::string& geojson);
