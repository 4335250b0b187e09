#include "basin/basin_trace.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

std::size_t neighbour(const flow_grid& flow, std::size_t cell, int k) {
  return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) +
                                  row_step[k] * static_cast<std::ptrdiff_t>(flow.width) + column_step[k]);
}

// Needed before `neighbour`: with row-by-row numbers, a step west from column 0 would land on the
// last column of the row above.
bool inside(const flow_grid& flow, std::size_t cell, int k) {
  const std::size_t row = cell / flow.width;
  const std::size_t column = cell % flow.width;
  if (row_step[k] < 0 && row == 0) return false;
  if (row_step[k] > 0 && row + 1 == flow.height) return false;
  if (column_step[k] < 0 && column == 0) return false;
  if (column_step[k] > 0 && column + 1 == flow.width) return false;
  return true;
}

}  // namespace

std::size_t snap_outlet(const flow_grid& flow, double row, double column, double distance) {
  const std::size_t own_row = static_cast<std::size_t>(row);
  const std::size_t own_column = static_cast<std::size_t>(column);
  const std::size_t own = own_row * flow.width + own_column;
  // One cell of margin; the distance test in the loop makes the exact cut. With distance 60, dy 30
  // and row 5.5 the reach is 3, so rows 2 to 8 are scanned and only 3 to 7 can pass.
  const double reach_rows = std::floor(distance / flow.dy) + 1;
  const double reach_columns = std::floor(distance / flow.dx) + 1;
  // Clamps while still in floating point, since converting a negative or too large value to
  // std::size_t is undefined.
  const auto clamp_index = [](double at, std::size_t size) {
    if (at < 0) return std::size_t{0};
    if (at >= static_cast<double>(size)) return size - 1;
    return static_cast<std::size_t>(at);
  };
  const std::size_t row_from = clamp_index(row - reach_rows, flow.height);
  const std::size_t row_to = clamp_index(row + reach_rows, flow.height);
  const std::size_t column_from = clamp_index(column - reach_columns, flow.width);
  const std::size_t column_to = clamp_index(column + reach_columns, flow.width);
  const auto distance_to = [&](std::size_t r, std::size_t c) {
    const double across = (static_cast<double>(c) + 0.5 - column) * flow.dx;
    const double down = (static_cast<double>(r) + 0.5 - row) * flow.dy;
    return std::sqrt(across * across + down * down);
  };
  // The point's own cell starts as the best without a distance test, so there is a result even
  // when no centre lies within `distance`.
  std::size_t best = own;
  double best_distance = distance_to(own_row, own_column);
  for (std::size_t r = row_from; r <= row_to; ++r) {
    for (std::size_t c = column_from; c <= column_to; ++c) {
      const std::size_t cell = r * flow.width + c;
      if (!flow.has_data(cell)) continue;
      const double d = distance_to(r, c);
      if (d > distance) continue;
      const std::uint32_t a = flow.accumulation[cell];
      const std::uint32_t b = flow.accumulation[best];
      if (a > b || (a == b && (d < best_distance || (d == best_distance && cell < best)))) {
        best = cell;
        best_distance = d;
      }
    }
  }
  return best;
}

namespace {

// The longest path found so far into a cell on the walk's way up, its
// steps from its source counted by kind.
struct path_so_far {
  std::size_t source = 0;
  std::uint64_t steps[3] = {0, 0, 0};  // east-west, north-south, diagonal
  bool any = false;                    // an inflow's path is in
};

int kind_of(int k) { return (k & 1) != 0 ? 2 : row_step[k] == 0 ? 0 : 1; }

double length_of(const path_so_far& path, const flow_grid& flow, double diagonal) {
  return static_cast<double>(path.steps[0]) * flow.dx + static_cast<double>(path.steps[1]) * flow.dy +
         static_cast<double>(path.steps[2]) * diagonal;
}

// The path into `into`, done with the inflow in direction k from it whose
// own path is `from`: kept when it is the first or longer (so that of equal
// lengths the inflow first clockwise from east stays, as longest_path.h has it).
void offer(path_so_far& into, path_so_far from, int k, const flow_grid& flow, double diagonal) {
  ++from.steps[kind_of(k)];
  if (!into.any || length_of(from, flow, diagonal) > length_of(into, flow, diagonal)) {
    into = from;
    into.any = true;
  }
}

void take_cell(basin_extent& basin, std::size_t cell, std::size_t width) {
  ++basin.cells;
  const std::size_t row = cell / width;
  const std::size_t column = cell % width;
  basin.first_row = std::min(basin.first_row, row);
  basin.last_row = std::max(basin.last_row, row);
  basin.first_column = std::min(basin.first_column, column);
  basin.last_column = std::max(basin.last_column, column);
}

}  // namespace

basin_extent trace_basin(flow_grid& flow, std::size_t outlet) {
  basin_extent basin;
  basin.outlet = outlet;
  basin.first_row = basin.last_row = outlet / flow.width;
  basin.first_column = basin.last_column = outlet % flow.width;
  const double diagonal = std::sqrt(flow.dx * flow.dx + flow.dy * flow.dy);
  // The paths of the cells from the outlet up to the current one.
  std::vector<path_so_far> paths{path_so_far{outlet}};
  std::size_t cell = outlet;
  flow.code[cell] |= basin_mark;
  basin.cells = 1;
  int k = 0;  // the next direction to look for a cell draining into `cell`
  for (;;) {
    bool climbed = false;
    for (; k < 8; ++k) {
      if (!inside(flow, cell, k)) continue;
      const std::size_t next = neighbour(flow, cell, k);
      if (flow.direction(next) != opposite(k)) continue;
      cell = next;
      flow.code[cell] |= basin_mark;
      take_cell(basin, cell, flow.width);
      paths.push_back(path_so_far{cell});
      climbed = true;
      break;
    }
    if (climbed) {
      k = 0;
      continue;
    }
    if (cell == outlet) break;
    // Every cell draining into this one is done, and so is its path: back
    // down to the cell it drains into, offer it there, and on with the
    // directions after the one it came from.
    const int back = flow.direction(cell);
    const path_so_far done = paths.back();
    paths.pop_back();
    offer(paths.back(), done, opposite(back), flow, diagonal);
    cell = neighbour(flow, cell, back);
    k = opposite(back) + 1;
  }
  basin.source = paths.back().source;
  basin.path_length = length_of(paths.back(), flow, diagonal);
  return basin;
}

namespace {

// Whether water from beyond the raster, or from under the nodata beside
// `cell`, would run into it: for some neighbour that is missing (off the
// grid straight across, or without data in any direction), the ground
// rises towards it, the neighbour opposite lying lower than the cell. A
// cell on the side of a valley crossing the edge takes water from beyond;
// one on the edge of a plane that falls along the edge, or downhill of a
// hole, does not.
bool takes_water_from_beyond(const flow_grid& flow, const std::vector<float>& z, std::size_t cell) {
  for (int k = 0; k < 8; ++k) {
    const bool on_grid = inside(flow, cell, k);
    if (on_grid ? flow.has_data(neighbour(flow, cell, k)) : k % 2 == 1) continue;
    const int back = opposite(k);
    if (!inside(flow, cell, back)) continue;
    const std::size_t across = neighbour(flow, cell, back);
    if (flow.has_data(across) && z[across] < z[cell]) return true;
  }
  return false;
}

}  // namespace

std::uint64_t cut_off_cells(const flow_grid& flow, const std::vector<float>& z, const basin_extent& basin) {
  std::uint64_t cells = 0;
  for (std::size_t row = basin.first_row; row <= basin.last_row; ++row) {
    for (std::size_t column = basin.first_column; column <= basin.last_column; ++column) {
      const std::size_t cell = row * flow.width + column;
      if (cell != basin.outlet && in_basin(flow, cell) && takes_water_from_beyond(flow, z, cell)) ++cells;
    }
  }
  return cells;
}

// Clears the whole rectangle, including cells outside the basin, so marks of another basin
// overlapping it would go too.
void clear_marks(flow_grid& flow, const basin_extent& basin) {
  for (std::size_t row = basin.first_row; row <= basin.last_row; ++row) {
    for (std::size_t column = basin.first_column; column <= basin.last_column; ++column) {
      flow.code[row * flow.width + column] &= static_cast<std::uint8_t>(~basin_mark);
    }
  }
}

std::vector<std::size_t> flow_path(const flow_grid& flow, const basin_extent& basin) {
  std::vector<std::size_t> path{basin.source};
  while (path.back() != basin.outlet) path.push_back(flow.downstream(path.back()));
  return path;
}

ten_eighty_five measure_path(const flow_grid& flow, const std::vector<float>& z, const std::vector<std::size_t>& path,
                             const ground_rows* ground) {
  ten_eighty_five measured;
  const bool on_ground = ground != nullptr && !ground->empty();
  // Distances from the outlet, walking up the path from its end.
  std::vector<double> from_outlet(path.size(), 0);
  for (std::size_t i = path.size() - 1; i > 0; --i) {
    const int k = flow.direction(path[i - 1]);
    const double step = on_ground ? ground->step(path[i - 1] / flow.width, k) : flow.step_length(k);
    from_outlet[i - 1] = from_outlet[i] + step;
  }
  measured.length = from_outlet.front();
  if (path.size() < 2) {
    measured.slope = std::numeric_limits<double>::quiet_NaN();
    return measured;
  }
  const auto point_at = [&](double wanted, double& elevation, double& row, double& column) {
    // The step [i, i + 1] (upstream to downstream) that holds `wanted`.
    std::size_t i = path.size() - 1;
    while (i > 0 && from_outlet[i - 1] < wanted) --i;
    if (i == 0) i = 1;
    const std::size_t up = path[i - 1];
    const std::size_t low = path[i];
    const double span = from_outlet[i - 1] - from_outlet[i];
    const double t = (wanted - from_outlet[i]) / span;  // 0 at `low`, 1 at `up`
    elevation = z[low] + t * (static_cast<double>(z[up]) - z[low]);
    const double low_row = static_cast<double>(low / flow.width), up_row = static_cast<double>(up / flow.width);
    const double low_column = static_cast<double>(low % flow.width), up_column = static_cast<double>(up % flow.width);
    row = low_row + t * (up_row - low_row) + 0.5;
    column = low_column + t * (up_column - low_column) + 0.5;
  };
  point_at(0.10 * measured.length, measured.z10, measured.row10, measured.column10);
  point_at(0.85 * measured.length, measured.z85, measured.row85, measured.column85);
  measured.slope = (measured.z85 - measured.z10) / (0.75 * measured.length);
  return measured;
}
