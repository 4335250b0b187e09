#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "basin/flow_grid.h"
#include "basin/grid_frame.h"

// One basin on a conditioned grid: its outlet, its cells and its longest
// flow path, found by walking the flow tree upstream from the outlet. The
// walk uses the directions themselves to climb back down (each cell has one
// cell downstream), so it needs no stack and no list of the basin's cells:
// memory does not grow with the basin.

// The outlet for a point at (row, column) in cell units, on the grid (its
// cell is (floor(row), floor(column)), a cell's centre at +0.5): of the data
// cells whose centres are within `distance` (in the horizontal unit) of the
// point, and the point's own cell, the one of largest accumulation; of equal
// accumulations the nearer, then the lower cell number.
//   tilted plane, point on a cell of the lowest row -> that cell
std::size_t snap_outlet(const flow_grid& flow, double row, double column, double distance);

struct basin_extent {
  std::size_t outlet = 0;
  std::uint64_t cells = 0;  // the outlet's and every cell that drains to it
  // The rows and columns the basin spans, both ends included.
  std::size_t first_row = 0, last_row = 0, first_column = 0, last_column = 0;
  // The start of the longest flow path: the basin's cell farthest from the
  // outlet along its flow, centre to centre, by the rule of longest_path.h
  // (of equal lengths into a cell, the inflow first clockwise from east),
  // and that length in the horizontal unit.
  std::size_t source = 0;
  double path_length = 0;
};

// The mark that trace_basin sets on the basin's cells (in the code's high
// bits), until clear_marks.
inline constexpr std::uint8_t basin_mark = 0x80;
inline bool in_basin(const flow_grid& flow, std::size_t cell) { return (flow.code[cell] & basin_mark) != 0; }

// Walks the basin of `outlet` (a data cell), marks its cells and measures
// it. The path length is summed from whole counts of east-west, north-south
// and diagonal steps, so it is exact to the last bit of one multiplication
// each, whatever the path's length.
basin_extent trace_basin(flow_grid& flow, std::size_t outlet);

// How many cells of the marked basin of `basin` (its outlet aside) lie on
// the boundary, the raster's edge or beside a cell without data, where the
// ground rises towards what is missing (on `z`, the filled elevations): the
// neighbour opposite a missing one lies lower. Such a cell drains into the
// basin water from beyond the raster or from under the nodata, so the
// basin may go on there. 0 for a basin whole on the raster.
//   plane falling south, basin of a south edge cell -> 1 (the north edge's
//   cell at the head of its column; the side edges' cells, on ground level
//   along the edge, and the south edge's, falling towards it, do not count)
std::uint64_t cut_off_cells(const flow_grid& flow, const std::vector<float>& z, const basin_extent& basin);

// Removes the marks of trace_basin (within the basin's rows and columns).
void clear_marks(flow_grid& flow, const basin_extent& basin);

// The cells of the longest flow path, from its source to the outlet.
std::vector<std::size_t> flow_path(const flow_grid& flow, const basin_extent& basin);

// The "10-85" slope of a flow path: the fall between the points at 10 and 85
// percent of the path's length, measured from the outlet, divided by 75
// percent of that length. The elevation at a point between two cell centres
// is interpolated linearly along the step. Units as given (elevation units
// per horizontal unit).
struct ten_eighty_five {
  double length = 0;  // the path's length
  double z10 = 0;     // the elevation at 10 percent of the length from the outlet
  double z85 = 0;     // at 85 percent
  double slope = 0;   // (z85 - z10) / (0.75 * length)
  // The points themselves, in cell units (row, column of the centre line).
  double row10 = 0, column10 = 0, row85 = 0, column85 = 0;
};
// `path` from source to outlet as flow_path gives it, `z` the elevations the
// directions were found on. A path of one cell has length 0 and slope NaN.
// With `ground` (not empty), each step is its row's ground length (metres)
// instead of the grid's dx, dy or diagonal.
ten_eighty_five measure_path(const flow_grid& flow, const std::vector<float>& z, const std::vector<std::size_t>& path,
                             const ground_rows* ground = nullptr);
