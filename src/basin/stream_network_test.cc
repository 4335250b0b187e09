#include "basin/stream_network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "basin/conditioning.h"

namespace {

// A grid of 5 x 6 cells whose directions are set by hand: two arms from
// the north edge, (0, 1) -> (1, 1) and (0, 3) -> (1, 3), meet at (2, 2);
// the stem runs south to (5, 2) on the south edge and takes in a side arm
// (4, 0) -> (4, 1) at (4, 2). Every other cell is an outlet of its own.
flow_grid hand_made_y() {
  flow_grid flow;
  flow.width = 5;
  flow.height = 6;
  flow.code.assign(30, outlet_code);
  const auto set = [&](std::size_t r, std::size_t c, std::uint8_t k) { flow.code[r * 5 + c] = k; };
  set(0, 1, south);
  set(1, 1, south_east);
  set(0, 3, south);
  set(1, 3, south_west);
  set(2, 2, south);
  set(3, 2, south);
  set(4, 2, south);
  set(4, 0, east);
  set(4, 1, east);
  accumulate_flow(flow);
  return flow;
}

// With streams of 2 cells or more the arms' sources drop out: the reaches
// start at (1, 1), (1, 3), the confluence (2, 2), the side arm's (4, 1)
// and the second confluence (4, 2), in the order of those cells' numbers.
// With 1 cell every cell is a stream, the isolated outlets one-cell
// reaches of their own.
TEST(StreamNetwork, ReachesOfAHandMadeY) {
  const flow_grid flow = hand_made_y();
  ASSERT_EQ(flow.accumulation[27], 10u);
  const std::size_t none = stream_reach::none;
  struct Want {
    std::vector<std::uint32_t> cells;
    std::size_t downstream;
  };
  const std::vector<Want> want = {{{6}, 2}, {{8}, 2}, {{12, 17}, 4}, {{21}, 4}, {{22, 27}, none}};
  const std::vector<stream_reach> reaches = find_reaches(flow, 2);
  ASSERT_EQ(reaches.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(reaches[i].cells, want[i].cells) << i;
    EXPECT_EQ(reaches[i].downstream, want[i].downstream) << i;
  }
  EXPECT_EQ(stream_inflows(flow, 12, 2), 2);
  EXPECT_EQ(stream_inflows(flow, 12, 1), 2);
  EXPECT_EQ(stream_inflows(flow, 6, 2), 0);
  EXPECT_EQ(stream_inflows(flow, 6, 1), 1);

  // Every cell a stream: the arms now start at their sources on the north
  // edge; the 20 lone outlets are reaches of one cell.
  const std::vector<stream_reach> all = find_reaches(flow, 1);
  std::map<std::uint32_t, const stream_reach*> by_head;
  for (const stream_reach& reach : all) by_head[reach.cells.front()] = &reach;
  EXPECT_EQ(all.size(), 20u + 5u);
  EXPECT_EQ(by_head.at(1)->cells, (std::vector<std::uint32_t>{1, 6}));
  EXPECT_EQ(by_head.at(20)->cells, (std::vector<std::uint32_t>{20, 21}));
  EXPECT_EQ(by_head.at(0)->cells, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(by_head.at(0)->downstream, none);
  // Above the whole accumulation nothing is a stream.
  EXPECT_TRUE(find_reaches(flow, 11).empty());
}

// On rough conditioned terrain with holes: every stream cell lies in one
// reach only; each reach's cells follow the flow; a reach ends where its
// water leaves the grid or flows into the head of its downstream reach,
// which two or more streams enter; a head is a source or a confluence.
TEST(StreamNetwork, EveryStreamCellInOneReachAlongTheFlow) {
  const std::size_t width = 83, height = 61;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  elevation_grid dem;
  dem.width = width;
  dem.height = height;
  dem.dx = dem.dy = 10;
  for (std::size_t cell = 0; cell < width * height; ++cell) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double r = static_cast<double>(cell / width), c = static_cast<double>(cell % width);
    const double rough = static_cast<double>(state % 50) * 0.04;
    dem.z.push_back(state % 211 == 0 ? std::nanf("") : static_cast<float>(0.05 * (r + c) + rough));
  }
  const flow_grid flow = condition(dem);
  for (std::uint32_t least : {1u, 4u, 30u}) {
    SCOPED_TRACE(least);
    const std::vector<stream_reach> reaches = find_reaches(flow, least);
    std::vector<int> seen(flow.code.size(), 0);
    for (const stream_reach& reach : reaches) {
      ASSERT_FALSE(reach.cells.empty());
      EXPECT_NE(stream_inflows(flow, reach.cells.front(), least), 1);
      for (std::size_t i = 0; i < reach.cells.size(); ++i) {
        ++seen[reach.cells[i]];
        if (i > 0) {
          EXPECT_EQ(flow.downstream(reach.cells[i - 1]), reach.cells[i]);
          EXPECT_EQ(stream_inflows(flow, reach.cells[i], least), 1);
        }
      }
      const std::uint32_t last = reach.cells.back();
      if (reach.downstream == stream_reach::none) {
        EXPECT_GE(flow.direction(last), 8);
      } else {
        ASSERT_LT(reach.downstream, reaches.size());
        const std::uint32_t head = reaches[reach.downstream].cells.front();
        EXPECT_EQ(flow.downstream(last), head);
        EXPECT_GE(stream_inflows(flow, head, least), 2);
      }
    }
    for (std::size_t cell = 0; cell < flow.code.size(); ++cell) {
      const bool stream = flow.has_data(cell) && flow.accumulation[cell] >= least;
      EXPECT_EQ(seen[cell], stream ? 1 : 0) << cell;
    }
  }
}

}  // namespace
