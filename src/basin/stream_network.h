#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basin/flow_grid.h"

// The stream network of a conditioned grid, cut into reaches: the cells
// draining at least a given number of cells, each reach running from a
// source (a stream cell no stream drains into) or a confluence (one that
// two or more streams drain into) down to the cell above the next
// confluence, or to the cell where the water leaves the grid. Every stream
// cell lies in exactly one reach. Time linear in the stream cells (and one
// look at every cell to find them); memory 4 bytes a stream cell and a
// little for each reach.

struct stream_reach {
  // The reach's cells in the flow's order, its head first; the last is its
  // outlet, where its statistics are measured.
  std::vector<std::uint32_t> cells;
  // The reach its water flows into (an index into the network's reaches),
  // or none where it leaves the grid.
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t downstream = none;
};

// The reaches of the cells whose accumulation is at least `least_cells`
// (at least 1), in the order of their head cells' numbers (north to south,
// west to east), so that the same grid always gives the same reaches in
// the same order.
//   a Y of two 3-cell arms joining a 4-cell stem, least_cells 1 ->
//   each arm's sources' reaches, the stem from the confluence cell down
std::vector<stream_reach> find_reaches(const flow_grid& flow, std::uint32_t least_cells);

// The count of stream cells draining into `cell`: 0 at a source, 1 along a
// reach, 2 or more at a confluence.
int stream_inflows(const flow_grid& flow, std::size_t cell, std::uint32_t least_cells);
