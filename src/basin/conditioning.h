#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "basin/flow_grid.h"

// Conditioning an elevation model so that every data cell drains to an
// outlet: depressions filled, flow directions (across flats too),
// flow accumulation. Time close to linear in the number of cells (the
// fill's radix heap moves a cell between its buckets a few times at most);
// memory 5 bytes a cell beyond the elevations (code and accumulation) and
// the fill's and the flats' queues.

// Fills every depression by the improved Priority-Flood (Barnes, Lehman and
// Mulla 2014): the cells of the boundary (data cells on the edge or next to
// a cell without data) seed a queue ordered by elevation (level_queue.h);
// each cell taken from it closes its open neighbours, and a neighbour not
// above the cell is raised to the cell's level and goes through a plain
// first-in first-out queue, taken before any cell of the ordered one. The
// elevations change in place; afterwards every cell has a path that never
// climbs to the boundary: depressions are flats at their spill level, which
// is unique, whatever the order among equal levels. -0.0 and +0.0 are one
// level, and a cell is changed only when strictly below its spill level, so
// a zero keeps its own sign. `code` is sized to the grid and set to
// outlet_code on the boundary, nodata_code, or 0 for every other cell.
//   3 x 3 of 5 with the middle 1 -> the middle becomes 5
//   3 x 3 of +0.0 with the middle -0.0 -> the middle stays -0.0
void fill_depressions(elevation_grid& dem, std::vector<std::uint8_t>& code);

// D8 directions on the filled elevations, `code` as fill_depressions left
// it: each cell with a lower neighbour (on the grid, with data) drains to
// the one of steepest descent, the fall divided by the distance between the
// cells' centres (dx, dy, or the diagonal sqrt(dx^2 + dy^2)); of equal
// descents the first clockwise from east; a cell on the boundary too, so
// that it drains off the grid (an outlet) only when no neighbour inside is
// lower. Cells with no lower neighbour drain across their flat (flats.h),
// `scratch` serving as room for it: a boundary cell of a flat that drains
// lower drains across it too.
//   plane falling south -> every cell south but the south edge's, outlets
void set_flow_directions(const elevation_grid& dem, std::vector<std::uint8_t>& code,
                         std::vector<std::uint32_t>& scratch);

// Flow accumulation: each cell's count of the cells that drain through it,
// itself included. Every cell is visited once its inflows are all counted,
// by following the flow downstream from the cells no water enters; no queue.
void accumulate_flow(flow_grid& flow);

// The steps of a basin session's start, in order, as one that watches it
// (a map's page) is told them: the elevations read, then the three of
// condition(), then the other files opened.
enum class start_step : int { reading, filling, directing, accumulating, opening, steps };

// All three: the elevations filled in place, the directions and the
// accumulation. The grid must have at most most_cells cells. `step`, when
// given, is set to each step as it begins (filling, directing,
// accumulating).
flow_grid condition(elevation_grid& dem, std::atomic<int>* step = nullptr);
