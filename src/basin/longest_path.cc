#include "basin/longest_path.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basin/basin_trace.h"

namespace {

// A path's steps, packed: east-west in bits 0 to 20, north-south in 21 to
// 41, diagonal in 42 to 62.
using step_counts = std::uint64_t;
constexpr int field_bits = 21;
constexpr std::uint64_t field_most = (std::uint64_t{1} << field_bits) - 1;
// A cell whose path is settled, in place of its count of inflows to wait for.
constexpr std::uint8_t done = 0xFF;

int field_of(int k) {
  if ((k & 1) != 0) return 2;
  return row_step[k] == 0 ? 0 : 1;
}
std::uint64_t count_in(step_counts steps, int field) { return (steps >> (field * field_bits)) & field_most; }

// A cell of the box: its number on the grid, its index in the box, and its
// row and column in the box, kept together as the pass moves.
struct place {
  std::size_t cell, local, row, column;
};

struct path_pass {
  const flow_grid& flow;
  const grid_box& box;
  bool marked_only;
  double diagonal;
  std::vector<step_counts> steps;
  std::vector<std::uint8_t> pending;
  std::ptrdiff_t grid_step[8], box_step[8];

  path_pass(const flow_grid& f, const grid_box& b, bool marked)
      : flow(f), box(b), marked_only(marked), diagonal(std::sqrt(f.dx * f.dx + f.dy * f.dy)) {
    for (int k = 0; k < 8; ++k) {
      grid_step[k] = row_step[k] * static_cast<std::ptrdiff_t>(flow.width) + column_step[k];
      box_step[k] = row_step[k] * static_cast<std::ptrdiff_t>(box.width()) + column_step[k];
    }
  }
  bool in_part(std::size_t cell) const { return flow.has_data(cell) && (!marked_only || in_basin(flow, cell)); }
  // The neighbour of `at` in direction k, when it is a cell of the part.
  bool neighbour_in_part(const place& at, int k, place& next) const {
    const std::size_t height = box.last_row - box.first_row + 1;
    if ((row_step[k] < 0 && at.row == 0) || (row_step[k] > 0 && at.row + 1 == height)) return false;
    if ((column_step[k] < 0 && at.column == 0) || (column_step[k] > 0 && at.column + 1 == box.width())) return false;
    next = {static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at.cell) + grid_step[k]),
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at.local) + box_step[k]),
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at.row) + row_step[k]),
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at.column) + column_step[k])};
    return in_part(next.cell);
  }
  double length(step_counts s) const {
    return static_cast<double>(count_in(s, 0)) * flow.dx + static_cast<double>(count_in(s, 1)) * flow.dy +
           static_cast<double>(count_in(s, 2)) * diagonal;
  }
  // The path into `at` from its inflows, all done; false on an overflow.
  bool settle(const place& at, longest_paths& paths) {
    int best = 8;
    step_counts best_steps = 0;
    double best_length = 0;
    for (int k = 0; k < 8; ++k) {
      place from{};
      if (!neighbour_in_part(at, k, from) || flow.direction(from.cell) != opposite(k)) continue;
      const step_counts before = steps[from.local];
      const int field = field_of(k);
      if (count_in(before, field) == field_most) return false;
      const step_counts after = before + (std::uint64_t{1} << (field * field_bits));
      const double candidate = length(after);
      if (best == 8 || candidate > best_length) {
        best = k;
        best_steps = after;
        best_length = candidate;
      }
    }
    steps[at.local] = best_steps;
    paths.inflow[at.local] = static_cast<std::uint8_t>(best);
    return true;
  }
  // Each cell of the part, in order, until `visit` says false.
  template <typename Visit>
  bool each_cell(Visit&& visit) const {
    place at{0, 0, 0, 0};
    for (at.row = 0; at.row + box.first_row <= box.last_row; ++at.row) {
      at.cell = (box.first_row + at.row) * flow.width + box.first_column;
      for (at.column = 0; at.column < box.width(); ++at.column, ++at.cell, ++at.local) {
        if (in_part(at.cell) && !visit(at)) return false;
      }
    }
    return true;
  }
};

}  // namespace

bool find_longest_paths(const flow_grid& flow, const grid_box& box, bool marked_only, longest_paths& paths) {
  path_pass pass(flow, box, marked_only);
  paths.box = box;
  paths.inflow.assign(box.cells(), 8);
  pass.steps.assign(box.cells(), 0);
  pass.pending.assign(box.cells(), 0);
  // The inflows each cell waits for (at most 8).
  pass.each_cell([&](const place& at) {
    place next{};
    const int k = flow.direction(at.cell);
    if (k < 8 && pass.neighbour_in_part(at, k, next)) ++pass.pending[next.local];
    return true;
  });
  // From each cell no water waits at, down the flow for as long as the cell
  // reached waits for nothing more.
  return pass.each_cell([&](const place& start) {
    if (pass.pending[start.local] != 0) return true;
    for (place at = start;;) {
      if (!pass.settle(at, paths)) return false;
      pass.pending[at.local] = done;
      place next{};
      const int k = flow.direction(at.cell);
      if (k >= 8 || !pass.neighbour_in_part(at, k, next)) return true;
      if (--pass.pending[next.local] != 0) return true;
      at = next;
    }
  });
}

std::vector<std::size_t> longest_path_to(const flow_grid& flow, longest_paths& paths, std::size_t cell) {
  const grid_box& box = paths.box;
  std::vector<std::size_t> path{cell};
  paths.across = paths.down = paths.slanting = 0;
  for (;;) {
    const std::size_t local =
        (cell / flow.width - box.first_row) * box.width() + (cell % flow.width - box.first_column);
    const int k = paths.inflow[local];
    if (k == 8) break;
    (field_of(k) == 0 ? paths.across : field_of(k) == 1 ? paths.down : paths.slanting) += 1;
    cell = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) +
                                    row_step[k] * static_cast<std::ptrdiff_t>(flow.width) + column_step[k]);
    path.push_back(cell);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

double path_length(const flow_grid& flow, const longest_paths& paths) {
  const double diagonal = std::sqrt(flow.dx * flow.dx + flow.dy * flow.dy);
  return static_cast<double>(paths.across) * flow.dx + static_cast<double>(paths.down) * flow.dy +
         static_cast<double>(paths.slanting) * diagonal;
}
