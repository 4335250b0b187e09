#include "basin/conditioning.h"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>

#include "basin/basin_trace.h"

namespace {

// A grid of width x height cells of `size` metres, elevations from f(row, column).
elevation_grid make_grid(std::size_t width, std::size_t height, double size,
                         const std::function<float(std::size_t, std::size_t)>& f) {
  elevation_grid grid;
  grid.width = width;
  grid.height = height;
  grid.dx = grid.dy = size;
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) grid.z.push_back(f(r, c));
  }
  return grid;
}

constexpr float no_data = std::numeric_limits<float>::quiet_NaN();

// A plane falling one metre a row towards the south edge.
float plane(std::size_t rows, std::size_t row) { return static_cast<float>(rows - 1 - row); }

// Every cell of a plane drains down it, the cells of the north and side
// edges too (their ground inside is lower); only the south edge's, with
// nothing lower beside them, drain off the grid.
TEST(Conditioning, TiltedPlaneDrainsSouthAndOffItsSouthEdge) {
  elevation_grid dem = make_grid(7, 10, 10, [](std::size_t r, std::size_t) { return plane(10, r); });
  const flow_grid flow = condition(dem);
  for (std::size_t r = 0; r + 1 < 10; ++r) {
    for (std::size_t c = 0; c < 7; ++c) EXPECT_EQ(flow.direction(r * 7 + c), south) << r << "," << c;
  }
  for (std::size_t c = 0; c < 7; ++c) EXPECT_EQ(flow.direction(9 * 7 + c), outlet_code);
  // Each cell gathers its column above it.
  EXPECT_EQ(flow.accumulation[9 * 7 + 3], 10u);
  EXPECT_EQ(flow.accumulation[9 * 7 + 0], 10u);
  EXPECT_EQ(flow.accumulation[5 * 7 + 3], 6u);
  // A plane has nothing to fill.
  for (std::size_t r = 0; r < 10; ++r) EXPECT_EQ(dem.z[r * 7 + 2], plane(10, r));
}

// One who watches is told each step as it begins: the last, the accumulation.
TEST(Conditioning, TellsItsStep) {
  elevation_grid dem = make_grid(7, 10, 10, [](std::size_t r, std::size_t) { return plane(10, r); });
  std::atomic<int> step{static_cast<int>(start_step::reading)};
  const flow_grid watched = condition(dem, &step);
  EXPECT_EQ(step.load(), static_cast<int>(start_step::accumulating));
  elevation_grid again = make_grid(7, 10, 10, [](std::size_t r, std::size_t) { return plane(10, r); });
  EXPECT_EQ(condition(again).code, watched.code);
}

TEST(Conditioning, PitIsFilledAndDrainsWithTheCellsAboveIt) {
  // The pit at (5, 4) is raised to the level of the row below it (5 m),
  // its spill, and drains south, the nearest of the three cells at that
  // level that drain lower. Rows 0 to 4 of columns 3 and 5 drain into it
  // (diagonally from row 4: 2 m over 14.1 beats 1 m over 10), and so does
  // (5, 3), whose falls east into the pit and south are equal (1 m over
  // 10), east first; (5, 5) goes south before west. Row 0 drains down its
  // columns as the rest. So the basin of (11, 4) is its column (12 cells),
  // rows 0 to 4 of columns 3 and 5 and (5, 3): 23 cells.
  elevation_grid dem =
      make_grid(9, 12, 10, [](std::size_t r, std::size_t c) { return r == 5 && c == 4 ? -100.0f : plane(12, r); });
  flow_grid flow = condition(dem);
  EXPECT_EQ(dem.z[5 * 9 + 4], 5.0f);
  EXPECT_EQ(flow.direction(5 * 9 + 4), south);
  EXPECT_EQ(flow.direction(4 * 9 + 3), south_east);
  EXPECT_EQ(flow.direction(4 * 9 + 5), south_west);
  EXPECT_EQ(flow.direction(5 * 9 + 3), east);
  EXPECT_EQ(flow.direction(5 * 9 + 5), south);
  EXPECT_EQ(flow.accumulation[11 * 9 + 4], 23u);
  const basin_extent basin = trace_basin(flow, 11 * 9 + 4);
  EXPECT_EQ(basin.cells, 23u);
  EXPECT_EQ(basin.first_row, 0u);
  EXPECT_EQ(basin.first_column, 3u);
  EXPECT_EQ(basin.last_column, 5u);
}

TEST(Conditioning, FlatBehindAWallDrainsThroughItsOneGap) {
  // A flat at 100 m inside a wall of 110 m, the wall open at (5, 3), and a
  // pit in the flat: every cell drains through the gap, the wall's inwards.
  elevation_grid dem = make_grid(7, 6, 10, [](std::size_t r, std::size_t c) {
    if (r == 5 && c == 3) return 100.0f;
    if (r == 0 || c == 0 || r == 5 || c == 6) return 110.0f;
    return r == 2 && c == 2 ? 95.0f : 100.0f;
  });
  flow_grid flow = condition(dem);
  EXPECT_EQ(flow.accumulation[5 * 7 + 3], 42u);
  EXPECT_EQ(dem.z[2 * 7 + 2], 100.0f);
  const basin_extent basin = trace_basin(flow, 5 * 7 + 3);
  EXPECT_EQ(basin.cells, 42u);
  clear_marks(flow, basin);
  for (std::uint8_t code : flow.code) EXPECT_EQ(code & basin_mark, 0);
}

TEST(Conditioning, NodataCellsAreOutsideAndWaterGoesRoundThem) {
  // A hole at (5, 3) on the plane: the cells around it drain on down the
  // plane, the one above it round the hole to the south-east (its falls
  // to the south-east and south-west are equal, south-east first), so
  // nothing drains into (6, 3) and the basin of (11, 3) is rows 6 to 11.
  elevation_grid dem =
      make_grid(7, 12, 10, [](std::size_t r, std::size_t c) { return r == 5 && c == 3 ? no_data : plane(12, r); });
  flow_grid flow = condition(dem);
  EXPECT_EQ(flow.direction(5 * 7 + 3), nodata_code);
  EXPECT_EQ(flow.accumulation[5 * 7 + 3], 0u);
  EXPECT_EQ(flow.direction(4 * 7 + 3), south_east);
  for (std::size_t cell : {4 * 7 + 2, 4 * 7 + 4, 5 * 7 + 2, 5 * 7 + 4, 6 * 7 + 2, 6 * 7 + 3, 6 * 7 + 4}) {
    EXPECT_EQ(flow.direction(cell), south) << cell;
  }
  EXPECT_EQ(flow.accumulation[11 * 7 + 3], 6u);
  EXPECT_EQ(trace_basin(flow, 11 * 7 + 3).cells, 6u);
}

// A band at 10 m across the grid from edge to edge (rows 6 to 8 of 21 x 15
// cells), the ground north of it rising 1 m a row, south of it rising 1 m
// a row and 0.5 m a column from a channel down column 10 that falls 0.3 m
// a row from 9.7 m on row 9 to the south edge. The band's only way down is
// the channel: all of it, its cells on the side edges too, drains there,
// not off the sides. Every other cell of the edges has lower ground inside
// (the north edge's and the sides' down the slope to the band or the
// channel, the south edge's north-east or north-west towards the channel,
// a fall of 1.5 m over the diagonal beating 1 m north), so the basin of
// the channel's last cell (14, 10) is the whole grid.
float edge_level_band(std::size_t r, std::size_t c) {
  const float across = std::fabs(static_cast<float>(c) - 10.0f);
  if (r < 6) return 10.0f + static_cast<float>(6 - r);
  if (r <= 8) return 10.0f;
  if (c == 10) return 10.0f - 0.3f * static_cast<float>(r - 8);
  return 10.0f + static_cast<float>(r - 8) + 0.5f * across;
}

TEST(Conditioning, FlatAtTheEdgesLevelDrainsToItsChannel) {
  struct Case {
    const char* what;
    std::ptrdiff_t hole;  // a cell without data, or -1
  };
  // A hole in the band: its neighbours are on the boundary, and on a flat
  // that drains lower, so they drain across it as the rest of the band.
  const Case cases[] = {{"band", -1}, {"band with a hole", 7 * 21 + 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    elevation_grid dem = make_grid(21, 15, 10, [&](std::size_t r, std::size_t c) {
      return static_cast<std::ptrdiff_t>(r * 21 + c) == k.hole ? no_data : edge_level_band(r, c);
    });
    flow_grid flow = condition(dem);
    const std::size_t outlet = 14 * 21 + 10;
    EXPECT_EQ(flow.direction(outlet), outlet_code);
    const basin_extent basin = trace_basin(flow, outlet);
    std::uint64_t want = 0;
    for (std::size_t r = 0; r < 15; ++r) {
      for (std::size_t c = 0; c < 21; ++c) {
        const std::size_t cell = r * 21 + c;
        const bool expected = static_cast<std::ptrdiff_t>(cell) != k.hole;
        want += expected ? 1 : 0;
        EXPECT_EQ(in_basin(flow, cell), expected) << r << "," << c;
      }
    }
    EXPECT_EQ(basin.cells, want);
    // Every cell of the band reaches the channel at row 9 by its flow.
    for (std::size_t c = 0; c < 21; ++c) {
      for (std::size_t r = 6; r <= 8; ++r) {
        std::size_t cell = r * 21 + c;
        if (static_cast<std::ptrdiff_t>(cell) == k.hole) continue;
        std::size_t steps = 0;
        while (flow.direction(cell) < 8 && cell != 9 * 21 + 10 && ++steps < 400) cell = flow.downstream(cell);
        EXPECT_EQ(cell, 9u * 21 + 10) << r << "," << c;
      }
    }
  }
}

// A flat with no way down inside the grid drains off it by its boundary
// cells: a bowl's bottom row along the south edge at 0 m, 9 x 5 cells, the
// rest rising northwards 1 m a row. The bottom row's cells are outlets and
// each drains only itself and its own column above it: no water crosses
// the flat.
TEST(Conditioning, FlatWithNoWayDownDrainsOffItsBoundary) {
  elevation_grid dem = make_grid(9, 5, 10, [](std::size_t r, std::size_t) { return static_cast<float>(4 - r); });
  flow_grid flow = condition(dem);
  for (std::size_t c = 0; c < 9; ++c) EXPECT_EQ(flow.direction(4 * 9 + c), outlet_code) << c;
  for (std::size_t c = 0; c < 9; ++c) EXPECT_EQ(flow.accumulation[4 * 9 + c], 5u) << c;
}

// The cells of the boundary that let water into a basin, counted by hand:
// those of the basin where the ground rises towards the edge or the hole.
TEST(Conditioning, CutOffCellsAreTheBoundarysWaysIn) {
  struct Case {
    const char* what;
    std::size_t width, height;
    std::function<float(std::size_t, std::size_t)> z;
    std::size_t outlet;
    std::uint64_t cells, cut_off;
  };
  const auto valley = [](std::size_t r, std::size_t c) {
    return static_cast<float>(7 - static_cast<double>(r) + 10 * std::fabs(static_cast<double>(c) - 3));
  };
  const Case cases[] = {
      // The column's cell on the north edge, the plane rising towards the
      // edge; the side edges' cells lie on level ground along the edge.
      {"plane", 7, 10, [](std::size_t r, std::size_t) { return plane(10, r); }, 9 * 7 + 3, 10, 1},
      // The hole's cell below it, (6, 3), heads the strip of rows 6 to 11;
      // the cell above the hole lies downhill of it and drains round it.
      {"plane with a hole", 7, 12,
       [](std::size_t r, std::size_t c) { return r == 5 && c == 3 ? no_data : plane(12, r); }, 11 * 7 + 3, 6, 1},
      // A V-valley cut by the north edge and its sides: the whole grid
      // drains to the outlet; the north edge's 7 cells, rows 1 to 6 of both
      // side columns and the two south corners count, on ground rising
      // towards the edge. The south edge's other cells fall towards it.
      {"cropped valley", 7, 8, valley, 7 * 7 + 3, 56, 21},
      // The wall on the edge drains inwards: its 21 cells but the four
      // corners, which have wall on both sides along the edges.
      {"flat behind a wall", 7, 6,
       [](std::size_t r, std::size_t c) {
         if (r == 5 && c == 3) return 100.0f;
         return r == 0 || c == 0 || r == 5 || c == 6 ? 110.0f : 100.0f;
       },
       5 * 7 + 3, 42, 17},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    elevation_grid dem = make_grid(k.width, k.height, 100, k.z);
    flow_grid flow = condition(dem);
    const basin_extent basin = trace_basin(flow, k.outlet);
    EXPECT_EQ(basin.cells, k.cells);
    EXPECT_EQ(cut_off_cells(flow, dem.z, basin), k.cut_off);
  }
}

// On rough terrain with holes, rounded to 5 cm so that the fill leaves many
// flats: only cells of the boundary with nothing lower beside them inside
// are outlets (the rest drain on downhill), no flow climbs, and every
// data cell's flow reaches an outlet within as many steps as the grid has
// cells (no water circles); the accumulations add up to the data cells.
TEST(Conditioning, EveryFlowReachesABoundaryOutletDownhill) {
  const std::size_t width = 61, height = 47;
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  elevation_grid dem = make_grid(width, height, 10, [&](std::size_t r, std::size_t c) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    if (state % 97 == 0) return no_data;
    const double rough = static_cast<double>(state % 40) * 0.05;
    return static_cast<float>(std::round((0.02 * static_cast<double>(r + c) + rough) * 20) / 20);
  });
  const std::vector<float> original = dem.z;
  const flow_grid flow = condition(dem);
  const auto boundary = [&](std::size_t cell) {
    const std::size_t r = cell / width, c = cell % width;
    if (r == 0 || c == 0 || r + 1 == height || c + 1 == width) return true;
    for (int k = 0; k < 8; ++k) {
      if (std::isnan(original[(r + row_step[k]) * width + c + column_step[k]])) return true;
    }
    return false;
  };
  std::uint64_t data = 0, outlets_total = 0;
  for (std::size_t start = 0; start < width * height; ++start) {
    if (std::isnan(original[start])) {
      EXPECT_EQ(flow.direction(start), nodata_code);
      continue;
    }
    ++data;
    std::size_t cell = start, steps = 0;
    while (flow.direction(cell) < 8 && steps <= width * height) {
      const std::size_t next = flow.downstream(cell);
      ASSERT_TRUE(flow.has_data(next)) << cell;
      EXPECT_LE(dem.z[next], dem.z[cell]) << cell;
      cell = next;
      ++steps;
    }
    ASSERT_EQ(flow.direction(cell), outlet_code) << start;
    EXPECT_TRUE(boundary(cell)) << cell;
    if (cell != start) continue;
    outlets_total += flow.accumulation[cell];
    const std::size_t r = cell / width, c = cell % width;
    for (int k = 0; k < 8; ++k) {
      const std::size_t nr = r + static_cast<std::size_t>(row_step[k]),
                        nc = c + static_cast<std::size_t>(column_step[k]);
      if (nr >= height || nc >= width || std::isnan(original[nr * width + nc])) continue;
      EXPECT_GE(dem.z[nr * width + nc], dem.z[cell]) << cell << " towards " << k;
    }
  }
  EXPECT_EQ(outlets_total, data);
}

TEST(Conditioning, SnapTakesTheLargestAccumulationWithinTheDistance) {
  elevation_grid dem = make_grid(7, 10, 10, [](std::size_t r, std::size_t) { return plane(10, r); });
  const flow_grid flow = condition(dem);
  struct Case {
    double row, column, distance;
    std::size_t want;
  };
  const Case cases[] = {
      {9.5, 3.2, 20, 9 * 7 + 3},  // the lowest row: its cells tie, the point's own is nearest
      {5.5, 3.5, 20, 7 * 7 + 3},  // two cells down the column, 20 m away exactly
      {5.5, 3.5, 19.9, 6 * 7 + 3}, {5.5, 3.5, 0, 5 * 7 + 3},  // no snapping: the point's own cell
      {5.5, 0.5, 20, 7 * 7 + 0},                              // on the edge, whose column drains down it as the others
  };
  for (const Case& c : cases)
    EXPECT_EQ(snap_outlet(flow, c.row, c.column, c.distance), c.want) << c.row << "," << c.column;
}

// A valley along the grid's diagonal to its south-east corner: the channel
// cells (k, k) fall 2a a diagonal step, the sides rise b a cell away from
// it, so that side cells drain down or along the edge into the channel
// (a fall of a + b over one cell beats 2b over the diagonal) and the whole
// grid to the corner; the longest path is the channel from the north-west
// corner, n - 1 diagonal steps.
TEST(Conditioning, DiagonalValleyHasTheChannelsTenEightyFiveSlope) {
  for (std::size_t steps : {20u, 21u}) {
    const std::size_t n = steps + 2;
    const double a = 0.5, b = 1.0, cell = 30;
    elevation_grid dem = make_grid(n, n, cell, [&](std::size_t r, std::size_t c) {
      const double along = static_cast<double>(2 * (n - 1) - r - c);
      const double across = std::fabs(static_cast<double>(r) - static_cast<double>(c));
      return static_cast<float>(a * along + b * across);
    });
    flow_grid flow = condition(dem);
    const std::size_t outlet = n * n - 1;
    EXPECT_EQ(snap_outlet(flow, n - 0.5, n - 0.5, 2 * cell), outlet);
    const basin_extent basin = trace_basin(flow, outlet);
    EXPECT_EQ(basin.cells, n * n);
    EXPECT_EQ(basin.source, 0u);
    const double diagonal = std::sqrt(cell * cell + cell * cell);
    EXPECT_EQ(basin.path_length, static_cast<double>(n - 1) * diagonal);
    const std::vector<std::size_t> path = flow_path(flow, basin);
    ASSERT_EQ(path.size(), n);
    for (std::size_t k = 0; k < path.size(); ++k) EXPECT_EQ(path[k], k * (n + 1));
    const ten_eighty_five measured = measure_path(flow, dem.z, path);
    // The channel falls 2a over each diagonal step.
    const double gradient = 2 * a / diagonal;
    EXPECT_NEAR(measured.slope, gradient, 1e-12);
    const double along = static_cast<double>(n - 1);
    EXPECT_NEAR(measured.z10, 2 * a * 0.10 * along, 1e-9);
    EXPECT_NEAR(measured.z85, 2 * a * 0.85 * along, 1e-9);
    EXPECT_NEAR(measured.row10, n - 0.5 - 0.10 * along, 1e-9);
    EXPECT_NEAR(measured.column85, n - 0.5 - 0.85 * along, 1e-9);
  }
}

TEST(Conditioning, OneCellBasinHasNoPath) {
  elevation_grid dem = make_grid(3, 3, 10, [](std::size_t, std::size_t) { return 1.0f; });
  flow_grid flow = condition(dem);
  const basin_extent basin = trace_basin(flow, 0);
  EXPECT_EQ(basin.cells, 1u);
  const ten_eighty_five measured = measure_path(flow, dem.z, flow_path(flow, basin));
  EXPECT_EQ(measured.length, 0);
  EXPECT_TRUE(std::isnan(measured.slope));
}

}  // namespace
