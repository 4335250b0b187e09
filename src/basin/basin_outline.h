#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The outline of a set of grid cells as polygons that are valid as drawn
// (OGC simple features): one polygon per 4-connected group of cells, its
// first ring the outer one (counterclockwise with rows running south, so
// with y up), then its holes (clockwise). Where two cells of one group meet
// only at a corner, the rings are split there so that no ring touches
// itself: the hole beside the corner becomes its own ring touching the
// outer ring at that point. Cells of different groups that meet at a corner
// are different polygons touching there.
//
// Points are cell corners: (column, row), (0, 0) the grid's north-west
// corner, consecutive points of a ring differing in one coordinate, corners
// where a ring goes straight on left out, the first point repeated last.
//
//   1 1
//   1 1          -> {{{(0,0), (0,2), (2,2), (2,0), (0,0)}}}
//
//   1 1 1
//   1 0 1        -> one polygon: the outer ring around the eight cells, the
//   1 1 0           notch at (2, 2) included, and the hole of cell (1, 1),
//                   the two rings touching at corner (2, 2)

struct corner {
  std::int64_t column = 0;
  std::int64_t row = 0;
  bool operator==(const corner&) const = default;
};
using outline_ring = std::vector<corner>;
using outline_polygon = std::vector<outline_ring>;

// `cells`: width x height, row by row, non-zero for a cell of the set.
std::vector<outline_polygon> cell_outline(const std::vector<std::uint8_t>& cells, std::size_t width,
                                          std::size_t height);
