#include "basin/stream_network.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool is_stream(const flow_grid& flow, std::size_t cell, std::uint32_t least_cells) {
  return flow.has_data(cell) && flow.accumulation[cell] >= least_cells;
}

// The reach whose head is `cell`, among the heads in ascending order.
std::size_t reach_of_head(const std::vector<std::uint32_t>& heads, std::size_t cell) {
  return static_cast<std::size_t>(std::lower_bound(heads.begin(), heads.end(), cell) - heads.begin());
}

}  // namespace

int stream_inflows(const flow_grid& flow, std::size_t cell, std::uint32_t least_cells) {
  const std::size_t row = cell / flow.width;
  const std::size_t column = cell % flow.width;
  int inflows = 0;
  for (int k = 0; k < 8; ++k) {
    if ((row_step[k] < 0 && row == 0) || (row_step[k] > 0 && row + 1 == flow.height)) continue;
    if ((column_step[k] < 0 && column == 0) || (column_step[k] > 0 && column + 1 == flow.width)) continue;
    const std::size_t next = static_cast<std::size_t>(
        static_cast<std::ptrdiff_t>(cell) + row_step[k] * static_cast<std::ptrdiff_t>(flow.width) + column_step[k]);
    // Water from the neighbour in direction k comes in by the opposite one.
    if (is_stream(flow, next, least_cells) && flow.direction(next) == opposite(k)) ++inflows;
  }
  return inflows;
}

std::vector<stream_reach> find_reaches(const flow_grid& flow, std::uint32_t least_cells) {
  least_cells = std::max<std::uint32_t>(least_cells, 1);
  // A reach starts wherever a stream cell has other than one stream coming in.
  std::vector<std::uint32_t> heads;
  for (std::size_t cell = 0; cell < flow.code.size(); ++cell) {
    if (is_stream(flow, cell, least_cells) && stream_inflows(flow, cell, least_cells) != 1) {
      heads.push_back(static_cast<std::uint32_t>(cell));
    }
  }
  std::vector<stream_reach> reaches(heads.size());
  for (std::size_t i = 0; i < heads.size(); ++i) {
    stream_reach& reach = reaches[i];
    std::size_t cell = heads[i];
    reach.cells.push_back(static_cast<std::uint32_t>(cell));
    // Downstream of a stream cell lies a stream cell, each draining more:
    // on until the water leaves the grid or reaches the next head, which
    // then is a confluence.
    while (flow.direction(cell) < 8) {
      const std::size_t next = flow.downstream(cell);
      const std::size_t at = reach_of_head(heads, next);
      if (at < heads.size() && heads[at] == next) {
        reach.downstream = at;
        break;
      }
      reach.cells.push_back(static_cast<std::uint32_t>(next));
      cell = next;
    }
  }
  return reaches;
}
