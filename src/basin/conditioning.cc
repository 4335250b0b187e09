#include "basin/conditioning.h"

#include "basin/flats.h"
#include "basin/level_queue.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <queue>
#include <vector>

namespace {

constexpr std::uint8_t closed_flag = 0x80;
constexpr std::uint8_t unset_code = 0;

bool on_edge(std::size_t row, std::size_t column, std::size_t width, std::size_t height) {
  return row == 0 || column == 0 || row + 1 == height || column + 1 == width;
}

// Whether the neighbour of `cell` in direction k is on the grid.
bool inside(const elevation_grid& dem, std::size_t cell, int k) {
  const std::size_t row = cell / dem.width;
  const std::size_t column = cell % dem.width;
  if (row_step[k] < 0 && row == 0) return false;
  if (row_step[k] > 0 && row + 1 == dem.height) return false;
  if (column_step[k] < 0 && column == 0) return false;
  if (column_step[k] > 0 && column + 1 == dem.width) return false;
  return true;
}

}  // namespace

double flow_grid::step_length(int k) const {
  if ((k & 1) != 0) return std::sqrt(dx * dx + dy * dy);
  return row_step[k] == 0 ? dx : dy;
}

namespace {

// The fill's two queues: cells above the level reached, and cells raised to
// it (or at it) and not yet looked around, taken first, in a plain
// first-in first-out queue that holds only the front of a flat being
// crossed (a deque frees its blocks as they are read).
struct fill_queues {
  level_queue open;
  std::queue<std::uint32_t> pit;

  bool empty() const { return open.empty() && pit.empty(); }
  std::size_t take() {
    if (pit.empty()) return open.pop();
    const std::size_t cell = pit.front();
    pit.pop();
    return cell;
  }
};

// Closes the boundary's cells (data cells on the edge or next to a cell
// without data) as outlets and queues them.
void seed_boundary(const elevation_grid& dem, std::vector<std::uint8_t>& code, fill_queues& queues) {
  const std::size_t width = dem.width;
  const std::size_t height = dem.height;
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t column = 0; column < width; ++column) {
      const std::size_t cell = row * width + column;
      if (code[cell] != unset_code) continue;
      bool outlet = on_edge(row, column, width, height);
      for (int k = 0; k < 8 && !outlet; ++k) {
        const std::size_t next = cell + row_step[k] * static_cast<std::ptrdiff_t>(width) + column_step[k];
        outlet = (code[next] & direction_bits) == nodata_code;
      }
      if (!outlet) continue;
      code[cell] = outlet_code | closed_flag;
      queues.open.push(level_key(dem.z[cell]), static_cast<std::uint32_t>(cell));
    }
  }
}

// Closes the open neighbour `next` of a cell at `level`: raised to it (if
// lower) and queued in the pit, or queued above.
void reach(std::vector<float>& z, std::vector<std::uint8_t>& code, std::size_t next, float level, fill_queues& queues) {
  if ((code[next] & closed_flag) != 0) return;
  code[next] |= closed_flag;
  if (z[next] <= level) {
    // Strictly lower only: a cell at its spill level keeps its own value
    // (-0.0 beside +0.0 stays -0.0, whatever the order of the queues).
    if (z[next] < level) z[next] = level;
    queues.pit.push(static_cast<std::uint32_t>(next));
  } else {
    queues.open.push(level_key(z[next]), static_cast<std::uint32_t>(next));
  }
}

}  // namespace

void fill_depressions(elevation_grid& dem, std::vector<std::uint8_t>& code) {
  std::vector<float>& z = dem.z;
  code.assign(z.size(), unset_code);
  for (std::size_t cell = 0; cell < z.size(); ++cell) {
    if (std::isnan(z[cell])) code[cell] = nodata_code | closed_flag;
  }
  fill_queues queues;
  seed_boundary(dem, code, queues);
  std::ptrdiff_t offset[8];
  for (int k = 0; k < 8; ++k) offset[k] = row_step[k] * static_cast<std::ptrdiff_t>(dem.width) + column_step[k];
  while (!queues.empty()) {
    const std::size_t cell = queues.take();
    const float level = z[cell];
    if ((code[cell] & direction_bits) != outlet_code) {
      // Not on the boundary: all eight neighbours are on the grid.
      for (int k = 0; k < 8; ++k) {
        reach(z, code, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + offset[k]), level, queues);
      }
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      if (inside(dem, cell, k)) {
        reach(z, code, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + offset[k]), level, queues);
      }
    }
  }
  for (std::uint8_t& c : code) c &= direction_bits;
}

void set_flow_directions(const elevation_grid& dem, std::vector<std::uint8_t>& code,
                         std::vector<std::uint32_t>& scratch) {
  const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(dem.width);
  const double diagonal = std::sqrt(dem.dx * dem.dx + dem.dy * dem.dy);
  const double distance[8] = {dem.dx, diagonal, dem.dy, diagonal, dem.dx, diagonal, dem.dy, diagonal};
  std::ptrdiff_t offset[8];
  for (int k = 0; k < 8; ++k) offset[k] = row_step[k] * width + column_step[k];
  std::size_t flats = 0;
  for (std::size_t cell = 0; cell < code.size(); ++cell) {
    if (code[cell] == nodata_code) continue;
    const bool boundary = code[cell] == outlet_code;
    const double here = dem.z[cell];
    int best = -1;
    double steepest = 0;
    for (int k = 0; k < 8; ++k) {
      if (boundary && !inside(dem, cell, k)) continue;
      // Only a cell of the boundary has neighbours off the grid or without data.
      const float there = dem.z[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + offset[k])];
      if (boundary && std::isnan(there)) continue;
      const double descent = (here - there) / distance[k];
      if (descent > steepest) {
        steepest = descent;
        best = k;
      }
    }
    if (best < 0) {
      // No lower neighbour: on a flat (or the bottom of one cell of it),
      // its way across found below; a cell on the boundary stays an outlet
      // unless the flat drains somewhere lower.
      code[cell] = static_cast<std::uint8_t>(flat_flag | (boundary ? outlet_code : unset_code));
      ++flats;
    } else {
      // A cell of the boundary drains inward too where the ground inside
      // is lower: off the grid only when nothing beside it is.
      code[cell] = static_cast<std::uint8_t>(best);
    }
  }
  if (flats > 0) resolve_flats(dem, code, scratch);
}

void accumulate_flow(flow_grid& flow) {
  constexpr std::uint8_t one_inflow = 0x10;
  constexpr std::uint8_t done = 0xF0;  // above any count of inflows (at most 8)
  std::vector<std::uint8_t>& code = flow.code;
  std::vector<std::uint32_t>& count = flow.accumulation;
  count.assign(code.size(), 0);
  for (std::size_t cell = 0; cell < code.size(); ++cell) {
    if (code[cell] == nodata_code) continue;
    count[cell] = 1;
    if (flow.direction(cell) < 8) code[flow.downstream(cell)] += one_inflow;
  }
  for (std::size_t start = 0; start < code.size(); ++start) {
    if ((code[start] & ~direction_bits) != 0 || code[start] == nodata_code) continue;
    // No inflow left: pass this cell's count on, and go on downstream for as
    // long as the cell reached has no inflow left to wait for.
    std::size_t cell = start;
    for (;;) {
      code[cell] |= done;
      if ((code[cell] & direction_bits) >= 8) break;
      const std::size_t next = flow.downstream(cell);
      count[next] += count[cell];
      code[next] = static_cast<std::uint8_t>(code[next] - one_inflow);
      if ((code[next] & ~direction_bits) != 0) break;
      cell = next;
    }
  }
  for (std::uint8_t& c : code) c &= direction_bits;
}

flow_grid condition(elevation_grid& dem, std::atomic<int>* step) {
  const auto begin = [step](start_step which) {
    if (step != nullptr) step->store(static_cast<int>(which));
  };
  flow_grid flow;
  flow.width = dem.width;
  flow.height = dem.height;
  flow.dx = dem.dx;
  flow.dy = dem.dy;
  begin(start_step::filling);
  fill_depressions(dem, flow.code);
  // The flats' gradients in the room the accumulation takes afterwards.
  begin(start_step::directing);
  set_flow_directions(dem, flow.code, flow.accumulation);
  begin(start_step::accumulating);
  accumulate_flow(flow);
  return flow;
}
