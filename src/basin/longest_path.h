#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basin/flow_grid.h"

// The longest flow path into every cell of a part of a conditioned grid,
// found in one pass down the flow (each cell once its inflows are done),
// for every reach of a stream network at once. The rule:
//   a cell no water enters is the source of its own path, of length 0;
//   otherwise its path is the longest of its inflows' paths, each one step
//   longer (dx, dy or the diagonal), lengths summed from whole counts of
//   east-west, north-south and diagonal steps; of equal lengths the inflow
//   first clockwise from east (as seen from the cell).
// trace_basin (basin_trace.h) follows the same rule on its walk up one
// basin, which needs no memory for the cells it does not visit and is 2.4
// times faster a basin than this pass over the basin's rows and columns
// (bench/basin_bench.cc, BM_OnePoint, 122,000 cells: 3.0 ms against 7.2);
// the tests hold the two to the same paths.
// Time linear in the part's cells; memory 10 bytes a cell of the part while
// the pass runs (the steps' counts, the inflows to wait for) and 1 byte a
// cell afterwards.

// The rows and columns of a part of the grid, both ends included.
struct grid_box {
  std::size_t first_row = 0, last_row = 0, first_column = 0, last_column = 0;
  std::size_t width() const { return last_column - first_column + 1; }
  std::size_t cells() const { return (last_row - first_row + 1) * width(); }
};

struct longest_paths {
  grid_box box;
  // For each cell of the box (row by row), the direction from it of the
  // neighbour its path comes in from, or 8: a source, or not in the part.
  std::vector<std::uint8_t> inflow;
  // The longest path's steps into each cell's outlet, as last found: see
  // path_length.
  std::uint32_t across = 0, down = 0, slanting = 0;
};

// The paths of the cells of `box`: every data cell of it, or with
// `marked_only` the cells marked as a basin's (basin_mark), whose inflows
// all lie in the basin. False when a path has 2^21 or more steps of one
// kind (a path longer than any raster of at most most_cells cells has in
// practice), and `paths` is then not to be used.
//   plane falling south, the whole grid -> each cell's path comes in
//   from the north, its source the north edge's cell of its column
[[nodiscard]] bool find_longest_paths(const flow_grid& flow, const grid_box& box, bool marked_only,
                                      longest_paths& paths);

// The longest path into `cell` (a cell of the box), from its source to
// `cell`, by the directions find_longest_paths left; its step counts in
// `paths`' across, down and slanting.
std::vector<std::size_t> longest_path_to(const flow_grid& flow, longest_paths& paths, std::size_t cell);

// The length of the path last traced by longest_path_to, in the grid's
// horizontal unit, exact to the last bit of one multiplication each.
double path_length(const flow_grid& flow, const longest_paths& paths);
