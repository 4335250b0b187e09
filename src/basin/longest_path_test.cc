#include "basin/longest_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "basin/basin_trace.h"
#include "basin/conditioning.h"

namespace {

// Rough terrain with holes on cells of 10 x 13 m, conditioned.
flow_grid rough_flow(std::size_t width, std::size_t height, elevation_grid& dem) {
  std::uint64_t state = 0xD1B54A32D192ED03u;
  dem.width = width;
  dem.height = height;
  dem.dx = 10;
  dem.dy = 13;
  for (std::size_t cell = 0; cell < width * height; ++cell) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double r = static_cast<double>(cell / width), c = static_cast<double>(cell % width);
    const double rough = static_cast<double>(state % 64) * 0.03;
    dem.z.push_back(state % 173 == 0 ? std::nanf("") : static_cast<float>(0.04 * r + 0.03 * c + rough));
  }
  return condition(dem);
}

// The length, by whole counts of steps, of the flow from `cell` down to `outlet`.
double length_down(const flow_grid& flow, std::size_t cell, std::size_t outlet) {
  std::uint64_t across = 0, down = 0, slanting = 0;
  while (cell != outlet) {
    const int k = flow.direction(cell);
    ((k & 1) != 0 ? slanting : row_step[k] == 0 ? across : down) += 1;
    cell = flow.downstream(cell);
  }
  return static_cast<double>(across) * flow.dx + static_cast<double>(down) * flow.dy +
         static_cast<double>(slanting) * std::sqrt(flow.dx * flow.dx + flow.dy * flow.dy);
}

// For the basins of many outlets: the path is a path of the flow, from a
// cell no water enters; no cell of the basin lies farther from the outlet
// along the flow (every cell walked down by hand); and the one pass over
// the whole grid gives each outlet the path the walk up its basin gives.
TEST(LongestPath, FarthestCellOfEachBasinAndTheSameFromTheWholeGrid) {
  elevation_grid dem;
  flow_grid flow = rough_flow(57, 43, dem);
  longest_paths whole;
  ASSERT_TRUE(find_longest_paths(flow, {0, flow.height - 1, 0, flow.width - 1}, false, whole));
  std::size_t measured = 0;
  for (std::size_t outlet = 0; outlet < flow.code.size(); outlet += 7) {
    if (!flow.has_data(outlet) || flow.accumulation[outlet] < 2) continue;
    const basin_extent basin = trace_basin(flow, outlet);
    const std::vector<std::size_t> path = flow_path(flow, basin);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), outlet);
    EXPECT_EQ(path.front(), basin.source);
    EXPECT_EQ(flow.accumulation[path.front()], 1u) << outlet;
    for (std::size_t i = 1; i < path.size(); ++i) EXPECT_EQ(flow.downstream(path[i - 1]), path[i]);
    double farthest = 0;
    for (std::size_t cell = 0; cell < flow.code.size(); ++cell) {
      if (in_basin(flow, cell)) farthest = std::max(farthest, length_down(flow, cell, outlet));
    }
    EXPECT_EQ(basin.path_length, farthest) << outlet;
    EXPECT_EQ(length_down(flow, basin.source, outlet), farthest) << outlet;
    EXPECT_EQ(longest_path_to(flow, whole, outlet), path) << outlet;
    EXPECT_EQ(path_length(flow, whole), basin.path_length) << outlet;
    clear_marks(flow, basin);
    ++measured;
  }
  EXPECT_GT(measured, 100u);
}

// Equal lengths: of two paths the same length into a cell, the one coming
// in first clockwise from east. A V of two arms meeting at (1, 1) on a
// 3 x 3 grid, set by hand: (1, 2) -> (1, 1) from the east and (1, 0) ->
// (1, 1) from the west, then (1, 1) -> (2, 1); and (0, 0) -> (1, 0) makes
// the west arm longer.
TEST(LongestPath, EqualLengthsTakeTheInflowFirstClockwiseFromEast) {
  flow_grid flow;
  flow.width = flow.height = 3;
  flow.dx = flow.dy = 10;
  flow.code.assign(9, outlet_code);
  flow.code[5] = west;
  flow.code[3] = east;
  flow.code[4] = south;
  accumulate_flow(flow);
  longest_paths paths;
  ASSERT_TRUE(find_longest_paths(flow, {0, 2, 0, 2}, false, paths));
  EXPECT_EQ(longest_path_to(flow, paths, 7), (std::vector<std::size_t>{5, 4, 7}));
  EXPECT_EQ(path_length(flow, paths), 20);
  flow.code[0] = south;
  accumulate_flow(flow);
  ASSERT_TRUE(find_longest_paths(flow, {0, 2, 0, 2}, false, paths));
  EXPECT_EQ(longest_path_to(flow, paths, 7), (std::vector<std::size_t>{0, 3, 4, 7}));
  EXPECT_EQ(path_length(flow, paths), 30);
}

}  // namespace
