#include "basin/conditioning.h"

#include <gtest/gtest.h>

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

TEST(Conditioning, TiltedPlaneDrainsSouthAndEdgesAreOutlets) {
  elevation_grid dem = make_grid(7, 10, 10, [](std::size_t r, std::size_t) { return plane(10, r); });
  const flow_grid flow = condition(dem);
  for (std::size_t r = 1; r + 1 < 10; ++r) {
    for (std::size_t c = 1; c + 1 < 7; ++c) EXPECT_EQ(flow.direction(r * 7 + c), south) << r << "," << c;
  }
  for (std::size_t c = 0; c < 7; ++c) {
    EXPECT_EQ(flow.direction(c), outlet_code);
    EXPECT_EQ(flow.direction(9 * 7 + c), outlet_code);
  }
  // The south edge's interior cells gather their columns but the north
  // edge's cell, itself an outlet; the side columns are outlets cell by cell.
  EXPECT_EQ(flow.accumulation[9 * 7 + 3], 9u);
  EXPECT_EQ(flow.accumulation[9 * 7 + 0], 1u);
  EXPECT_EQ(flow.accumulation[5 * 7 + 3], 5u);
  // A plane has nothing to fill.
  for (std::size_t r = 0; r < 10; ++r) EXPECT_EQ(dem.z[r * 7 + 2], plane(10, r));
}

TEST(Conditioning, PitIsFilledAndDrainsWithTheCellsAboveIt) {
  // The pit at (5, 4) is raised to one float step above the row below it
  // and drains south; the columns beside it above the pit drain into it, so
  // the basin of (11, 4) is its column but the north edge (11 cells) and
  // rows 1 to 4 of columns 3 and 5 (8 cells).
  elevation_grid dem =
      make_grid(9, 12, 10, [](std::size_t r, std::size_t c) { return r == 5 && c == 4 ? -100.0f : plane(12, r); });
  flow_grid flow = condition(dem);
  EXPECT_EQ(dem.z[5 * 9 + 4], std::nextafter(5.0f, 100.0f));
  EXPECT_EQ(flow.direction(5 * 9 + 4), south);
  EXPECT_EQ(flow.direction(4 * 9 + 3), south_east);
  EXPECT_EQ(flow.direction(4 * 9 + 5), south_west);
  EXPECT_EQ(flow.accumulation[11 * 9 + 4], 19u);
  const basin_extent basin = trace_basin(flow, 11 * 9 + 4);
  EXPECT_EQ(basin.cells, 19u);
  EXPECT_EQ(basin.first_row, 1u);
  EXPECT_EQ(basin.first_column, 3u);
  EXPECT_EQ(basin.last_column, 5u);
}

TEST(Conditioning, FlatBehindAWallDrainsThroughItsOneGap) {
  // A flat at 100 m inside a wall of 110 m, the wall open at (5, 3), and a
  // pit in the flat: every cell inside drains through the gap.
  elevation_grid dem = make_grid(7, 6, 10, [](std::size_t r, std::size_t c) {
    if (r == 5 && c == 3) return 100.0f;
    if (r == 0 || c == 0 || r == 5 || c == 6) return 110.0f;
    return r == 2 && c == 2 ? 95.0f : 100.0f;
  });
  flow_grid flow = condition(dem);
  EXPECT_EQ(flow.accumulation[5 * 7 + 3], 21u);
  EXPECT_GT(dem.z[2 * 7 + 2], 100.0f);
  EXPECT_LT(dem.z[2 * 7 + 2], 100.001f);
  const basin_extent basin = trace_basin(flow, 5 * 7 + 3);
  EXPECT_EQ(basin.cells, 21u);
  clear_marks(flow, basin);
  for (std::uint8_t code : flow.code) EXPECT_EQ(code & basin_mark, 0);
}

TEST(Conditioning, NodataCellsAreOutsideAndTheirNeighboursOutlets) {
  // A hole at (5, 3) on the plane: the cells around it are outlets, so the
  // basin of (11, 3) starts two rows below the hole: rows 7 to 11.
  elevation_grid dem =
      make_grid(7, 12, 10, [](std::size_t r, std::size_t c) { return r == 5 && c == 3 ? no_data : plane(12, r); });
  flow_grid flow = condition(dem);
  EXPECT_EQ(flow.direction(5 * 7 + 3), nodata_code);
  EXPECT_EQ(flow.accumulation[5 * 7 + 3], 0u);
  for (std::size_t cell : {4 * 7 + 2, 4 * 7 + 3, 4 * 7 + 4, 5 * 7 + 2, 6 * 7 + 3, 6 * 7 + 4}) {
    EXPECT_EQ(flow.direction(cell), outlet_code) << cell;
  }
  EXPECT_EQ(flow.accumulation[11 * 7 + 3], 5u);
  EXPECT_EQ(trace_basin(flow, 11 * 7 + 3).cells, 5u);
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
      {5.5, 0.5, 20, 6 * 7 + 1},  // beside the edge, whose cells are outlets of one cell each
  };
  for (const Case& c : cases)
    EXPECT_EQ(snap_outlet(flow, c.row, c.column, c.distance), c.want) << c.row << "," << c.column;
}

// A valley along the grid's diagonal to its south-east corner: the channel
// cells (k, k) fall 2a a diagonal step, the sides rise b a cell away from
// it, so that side cells drain straight across into the channel (a > 0.414 b)
// and the longest path is the channel from (1, 1), n - 2 diagonal steps.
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
    EXPECT_EQ(basin.cells, steps * steps + 1);
    EXPECT_EQ(basin.source, n + 1);
    const double diagonal = std::sqrt(cell * cell + cell * cell);
    EXPECT_EQ(basin.path_length, static_cast<double>(steps) * diagonal);
    const std::vector<std::size_t> path = flow_path(flow, basin);
    ASSERT_EQ(path.size(), steps + 1);
    for (std::size_t k = 0; k < path.size(); ++k) EXPECT_EQ(path[k], (k + 1) * (n + 1));
    const ten_eighty_five measured = measure_path(flow, dem.z, path);
    // The channel falls 2a over each diagonal step.
    const double gradient = 2 * a / diagonal;
    EXPECT_NEAR(measured.slope, gradient, 1e-12);
    EXPECT_NEAR(measured.z10, 2 * a * 0.10 * steps, 1e-9);
    EXPECT_NEAR(measured.z85, 2 * a * 0.85 * steps, 1e-9);
    EXPECT_NEAR(measured.row10, n - 0.5 - 0.10 * steps, 1e-9);
    EXPECT_NEAR(measured.column85, n - 0.5 - 0.85 * steps, 1e-9);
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
