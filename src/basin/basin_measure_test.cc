#include "basin/basin_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>

#include "basin/conditioning.h"

namespace {

// An elevation model in memory, conditioned: width x height cells of
// `cell` units (of `metres_per_unit` metres each), the north-west corner
// at (x0, y0), elevations from f(row, column).
struct raster {
  elevation_grid dem;
  grid_frame frame;
  flow_grid flow;
};

raster make_raster(std::size_t width, std::size_t height, double cell, double metres_per_unit, double x0, double y0,
                   const std::function<double(std::size_t, std::size_t)>& f) {
  raster made;
  made.dem.width = made.frame.width = width;
  made.dem.height = made.frame.height = height;
  made.dem.dx = made.dem.dy = made.frame.dx = made.frame.dy = cell;
  made.frame.x0 = x0;
  made.frame.y0 = y0;
  made.frame.metres_per_unit = metres_per_unit;
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) made.dem.z.push_back(static_cast<float>(f(r, c)));
  }
  made.flow = condition(made.dem);
  return made;
}

// 7 x 10 cells of 1000 units falling 10 elevation units a row towards the
// south edge.
raster plane(double metres_per_unit) {
  return make_raster(7, 10, 1000, metres_per_unit, 500000, 4100000,
                     [](std::size_t r, std::size_t) { return 10.0 * (9 - static_cast<double>(r)); });
}

// 5 x 8 cells of 100 m: a channel down the middle column falling 1 m a row
// to the south edge, the sides rising 10 m a cell across it. The side
// cells drain straight across into the channel (a fall of 10 m over 100
// beats 1 m over 100 down and 11 m over 141 diagonally), the edges' cells
// too, and the north edge's channel cell drains down it: the basin of the
// channel's cell on the south edge is the whole grid, 40 cells. The longest
// flow paths start at the north corners: two steps across, seven down,
// 900 m; the walk finds the north-east one first (east before west).
raster v_valley() {
  return make_raster(5, 8, 100, 1.0, 0, 800, [](std::size_t r, std::size_t c) {
    return 1.0 * (7 - static_cast<double>(r)) + 10.0 * std::abs(static_cast<double>(c) - 2);
  });
}

constexpr double mile_feet = 5280;
constexpr double mile_metres = 1609.344;

// Each case's figures worked by hand: areas and lengths from the counts of
// cells and steps, slopes as the fall over the run in feet per mile.
TEST(MeasureBasin, FiguresWorkedByHand) {
  struct Case {
    const char* what;
    raster grid;
    double x, y;
    double feet_per_z;
    double cells, path_miles, square_miles, feet_per_mile;
  };
  const Case cases[] = {
      // The column's ten cells of 1 km square, the north edge's among them,
      // a path of 9 km, 10 m a km = 52.8 feet a mile.
      {"plane in metres", plane(1.0), 503500, 4090500, 1 / 0.3048, 10, 9000 / mile_metres,
       10e6 / (mile_metres * mile_metres), 52.8},
      // Cells of 1000 feet: 10 million square feet, 9000 feet of path; 10 m
      // of fall over 1000 feet is 10 / 0.3048 feet over 1000 feet.
      {"plane in feet, elevations in metres", plane(0.3048), 503500, 4090500, 1 / 0.3048, 10, 9000 / mile_feet,
       10e6 / (mile_feet * mile_feet), 10 / 0.3048 / 1000 * mile_feet},
      {"plane in feet, elevations in feet", plane(0.3048), 503500, 4090500, 1.0, 10, 9000 / mile_feet,
       10e6 / (mile_feet * mile_feet), 52.8},
      // The 10 percent point, 90 m up the path, lies on the channel at
      // 0.9 m; the 85 percent point, 765 m up, 65 m along the north edge
      // from the channel's head (7 m) towards the corner (10 m higher a
      // cell): 13.5 m. 12.6 m of fall over 675 m.
      {"V-valley", v_valley(), 250, 50, 1 / 0.3048, 40, 900 / mile_metres, 40e4 / (mile_metres * mile_metres),
       12.6 / 675 / 0.3048 * mile_metres},
      // Elevations in feet over metres: 12.6 feet over 675 m.
      {"V-valley, elevations in feet", v_valley(), 250, 50, 1.0, 40, 900 / mile_metres,
       40e4 / (mile_metres * mile_metres), 12.6 / 675 * mile_metres},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raster grid = c.grid;
    measure_settings settings;
    settings.feet_per_z = c.feet_per_z;
    const basin_figures figures = measure_basin(grid.flow, grid.dem.z, grid.frame, c.x, c.y, settings);
    const marked_basin marks(grid.flow, figures);
    EXPECT_EQ(figures.refusal, basin_refusal::none);
    EXPECT_EQ(figures.outlet_x, c.x);
    EXPECT_EQ(figures.outlet_y, c.y);
    EXPECT_EQ(figures.snap_distance, 0);
    EXPECT_EQ(static_cast<double>(figures.basin.cells), c.cells);
    EXPECT_DOUBLE_EQ(figures.path_miles, c.path_miles);
    EXPECT_FLOAT_EQ(figures.area, static_cast<float>(c.square_miles));
    EXPECT_FLOAT_EQ(figures.slope, static_cast<float>(c.feet_per_mile));
  }
}

// The V-valley's path runs from the north-east corner along the north edge
// and down the channel to the outlet; the point at 10 percent (90 m from
// the outlet) lies on the channel 0.9 cells up from the outlet's centre at
// row 7.5, the one at 85 percent (765 m) on the north edge, 0.65 cells east
// of the channel's head.
TEST(MeasureBasin, TenAndEightyFivePercentPointsOnThePath) {
  raster grid = v_valley();
  const basin_figures figures = measure_basin(grid.flow, grid.dem.z, grid.frame, 250, 50, measure_settings{});
  const marked_basin marks(grid.flow, figures);
  ASSERT_EQ(figures.path.size(), 10u);
  EXPECT_EQ(figures.path.front(), 4u);
  EXPECT_EQ(figures.path.back(), 7u * 5 + 2);
  EXPECT_DOUBLE_EQ(figures.along.length, 900);
  EXPECT_NEAR(figures.along.z10, 0.9, 1e-12);
  EXPECT_NEAR(figures.along.z85, 13.5, 1e-12);
  EXPECT_NEAR(figures.along.row10, 6.6, 1e-12);
  EXPECT_DOUBLE_EQ(figures.along.row85, 0.5);
  EXPECT_DOUBLE_EQ(figures.along.column10, 2.5);
  EXPECT_NEAR(figures.along.column85, 3.15, 1e-12);
}

// Points without a basin, and how far the measuring went for each.
TEST(MeasureBasin, RefusedPoints) {
  raster holed = make_raster(7, 12, 100, 1.0, 500000, 4100000, [](std::size_t r, std::size_t c) {
    return r == 5 && c == 3 ? std::numeric_limits<double>::quiet_NaN() : 1.0 * (11 - static_cast<double>(r));
  });
  struct Case {
    const char* what;
    double x, y;
    basin_refusal refusal;
    std::uint64_t cells;
  };
  const Case cases[] = {
      {"west of the raster", 499999, 4099450, basin_refusal::outside, 0},
      {"north of it", 500350, 4100000.5, basin_refusal::outside, 0},
      {"on its south edge's far side", 500350, 4098800, basin_refusal::outside, 0},
      {"on the cell without data", 500350, 4099450, basin_refusal::no_data, 0},
      {"on the north edge, where nothing drains in", 500350, 4099950, basin_refusal::no_path, 1},
      // The hole's neighbours drain down their own columns but the one
      // above it, which goes round: rows 6 to 11 of the column.
      {"below the hole", 500350, 4098850, basin_refusal::none, 6},
  };
  measure_settings no_snap;
  no_snap.snap = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const basin_figures figures = measure_basin(holed.flow, holed.dem.z, holed.frame, c.x, c.y, no_snap);
    const marked_basin marks(holed.flow, figures);
    EXPECT_EQ(figures.refusal, c.refusal);
    EXPECT_EQ(figures.basin.cells, c.cells);
    if (c.refusal == basin_refusal::no_path) {
      EXPECT_EQ(figures.outlet_x, 500350);
      EXPECT_EQ(figures.outlet_y, 4099950);
      EXPECT_TRUE(figures.path.empty());
    }
  }
}

// A point 1.9 cells above the plane's lowest row: without snapping its own
// cell (row 7, rows 0 to 7 of its column); within the default two cells
// the lowest row's cell of its column, which gathers more.
TEST(MeasureBasin, SnapsToTheLargestAccumulationWithinReach) {
  struct Case {
    std::optional<double> snap;
    double outlet_y, snap_distance;
    std::uint64_t cells;
  };
  const Case cases[] = {{0.0, 4092500, 100, 8}, {std::nullopt, 4090500, 1900, 10}, {1899.0, 4091500, 900, 9}};
  for (const Case& c : cases) {
    raster grid = plane(1.0);
    measure_settings settings;
    settings.snap = c.snap;
    const basin_figures figures = measure_basin(grid.flow, grid.dem.z, grid.frame, 502500, 4092400, settings);
    const marked_basin marks(grid.flow, figures);
    EXPECT_EQ(figures.outlet_x, 502500);
    EXPECT_EQ(figures.outlet_y, c.outlet_y);
    EXPECT_DOUBLE_EQ(figures.snap_distance, c.snap_distance);
    EXPECT_EQ(figures.basin.cells, c.cells);
  }
}

// The basin stays marked for what is summed over it, until marked_basin
// goes.
TEST(MeasureBasin, MarksLastAsLongAsTheirKeeper) {
  raster grid = plane(1.0);
  const auto marked = [&] {
    std::size_t count = 0;
    for (std::size_t cell = 0; cell < grid.flow.code.size(); ++cell) count += in_basin(grid.flow, cell) ? 1 : 0;
    return count;
  };
  {
    const basin_figures figures = measure_basin(grid.flow, grid.dem.z, grid.frame, 503500, 4090500, measure_settings{});
    const marked_basin marks(grid.flow, figures);
    EXPECT_EQ(marked(), 10u);
    for (std::size_t r = 0; r < 10; ++r) EXPECT_TRUE(in_basin(grid.flow, r * 7 + 3)) << r;
  }
  EXPECT_EQ(marked(), 0u);
}

// With ground measures a row at a time, the area is each row's count of
// basin cells times its cells' area, and the path each step's length in its
// row, not dx * dy and dx, dy: the V-valley's 40 cells (five a row) and its
// path (two steps across on row 0, then seven down from rows 0 to 6).
TEST(MeasureBasin, GroundRowsReplaceTheGridsLengths) {
  raster grid = v_valley();
  ground_rows& ground = grid.frame.ground;
  for (std::size_t r = 0; r < 8; ++r) {
    const double row = static_cast<double>(r);
    ground.area.push_back(1000 + 100 * row);  // square metres
    ground.across.push_back(30 + row);        // metres
    ground.down.push_back(50 + 2 * row);
    ground.diagonal.push_back(1e6);  // not stepped along
  }
  const basin_figures figures = measure_basin(grid.flow, grid.dem.z, grid.frame, 250, 50, measure_settings{});
  ASSERT_EQ(figures.refusal, basin_refusal::none);
  EXPECT_EQ(figures.basin.cells, 40u);
  double area = 0;
  for (int r = 0; r <= 7; ++r) area += 5 * (1000 + 100 * r);
  EXPECT_EQ(figures.area, static_cast<float>(area / (1609.344 * 1609.344)));
  double path = 2 * 30;                             // across on row 0
  for (int r = 0; r <= 6; ++r) path += 50 + 2 * r;  // down from row r to r + 1
  EXPECT_DOUBLE_EQ(figures.path_miles, path / 1609.344);
}

}  // namespace
