#pragma once
#include <string>

#include "basin/basin_measure.h"
#include "basin/flow_grid.h"
#include "basin/grid_frame.h"

// What a basin row says of its point beyond the figures: where the raster
// lies when the point is off it, how far the nearest stream is when the
// basin is too small to be one, and when the default snap moved the point
// onto a larger stream than its own.

// Whether (x, y), in the frame's coordinates, lies on the raster.
bool on_raster(const grid_frame& frame, double x, double y);

// A point off the raster, with the raster's extent, and whether the point
// with its two numbers swapped lies on it:
//   4090500,503500 by a raster of 500000 to 507000 east, 4090000 to 4100000 north
//     -> "the point 4090500,503500 is outside the raster, which spans x 500000 to 507000
//         and y 4090000 to 4100000; swapped, 503500,4090500 is inside it"
std::string outside_words(const grid_frame& frame, double x, double y);

// The same in longitude and latitude (WGS 84), the extent rounded outwards
// to 6 decimals:
//   40,-76 -> "the point at longitude 40, latitude -76 is outside the raster, which spans
//              longitude -76.01 to -75.99 and latitude 39.99 to 40.01; swapped, longitude -76,
//              latitude 40 is inside it"
std::string outside_lonlat_words(const grid_frame& frame, double lon, double lat);

// For a basin refused as without a path, or smaller than the smallest lower
// bound of area of any region's range: how far the point (x, y) is from the
// nearest cell draining at least that area, and the --snap that reaches it;
// empty when such a cell is within a cell's side (the larger) of the point.
//   "the nearest stream draining at least 3.7 square miles is 2000 from the
//    point, at 503500,4090500: --snap 2000 reaches it"
std::string stream_words(const flow_grid& flow, const grid_frame& frame, double x, double y,
                         const basin_figures& figures);

// When the snap of two cells (no --snap given) moved the point to a cell
// draining more than twice the cells of the point's own:
//   "the snap moved the point 2000 onto a stream of 25565 cells, more than
//    twice the 7310 at the point: --snap 0 keeps its own cell"
// empty otherwise.
std::string snap_words(const basin_figures& figures, bool snap_given);
