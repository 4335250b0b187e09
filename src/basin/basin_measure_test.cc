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
// beats 1 m over 100 down and 11 m over 141 diagonally); the edges are
// outlets. The basin of the channel's cell on the south edge is rows 1 to 6
// of columns 1 to 3 and itself: 19 cells. The longest flow path starts on
// row 1 beside the channel: one step across, six down, 700 m.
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
      // Nine cells of 1 km square, a path of 8 km, 10 m a km = 52.8 feet a mile.
      {"plane in metres", plane(1.0), 503500, 4090500, 1 / 0.3048, 9, 8000 / mile_metres,
       9e6 / (mile_metres * mile_metres), 52.8},
      // Cells of 1000 feet: 9 million square feet, 8000 feet of path; 10 m
      // of fall over 1000 feet is 10 / 0.3048 feet over 1000 feet.
      {"plane in feet, elevations in metres", plane(0.3048), 503500, 4090500, 1 / 0.3048, 9, 8000 / mile_feet,
       9e6 / (mile_feet * mile_feet), 10 / 0.3048 / 1000 * mile_feet},
      {"plane in feet, elevations in feet", plane(0.3048), 503500, 4090500, 1.0, 9, 8000 / mile_feet,
       9e6 / (mile_feet * mile_feet), 52.8},
      // The 10 and 85 percent points, 70 m and 595 m up the path, both lie
      // on the channel: 0.7 m and 5.95 m, 5.25 m of fall over 525 m.
      {"V-valley", v_valley(), 250, 50, 1 / 0.3048, 19, 700 / mile_metres, 19e4 / (mile_metres * mile_metres), 52.8},
      // Elevations in feet over metres: 0.01 feet a metre.
      {"V-valley, elevations in feet", v_valley(), 250, 50, 1.0, 19, 700 / mile_metres,
       19e4 / (mile_metres * mile_metres), 0.01 * mile_metres},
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

// The V-valley's path runs from row 1 beside the channel to the outlet; the
// points at 10 and 85 percent (70 m and 595 m from the outlet) lie on the
// channel, 0.7 and 5.95 cells up from the outlet's centre at row 7.5.
TEST(MeasureBasin, TenAndEightyFivePercentPointsOnThePath) {
  raster grid = v_valley();
  const basin_figures figures = measure_basin(grid.flow, grid.dem.z, grid.frame, 250, 50, measure_settings{});
  const marked_basin marks(grid.flow, figures);
  ASSERT_EQ(figures.path.size(), 8u);
  EXPECT_EQ(figures.path.front() / 5, 1u);
  EXPECT_EQ(figures.path.back(), 7u * 5 + 2);
  EXPECT_DOUBLE_EQ(figures.along.length, 700);
  EXPECT_NEAR(figures.along.z10, 0.7, 1e-12);
  EXPECT_NEAR(figures.along.z85, 5.95, 1e-12);
  EXPECT_NEAR(figures.along.row10, 6.8, 1e-12);
  EXPECT_NEAR(figures.along.row85, 1.55, 1e-12);
  EXPECT_DOUBLE_EQ(figures.along.column10, 2.5);
  EXPECT_DOUBLE_EQ(figures.along.column85, 2.5);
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
      {"on the north edge, an outlet draining nothing", 500350, 4099950, basin_refusal::no_path, 1},
      {"below the hole: rows 7 to 11 of its column", 500350, 4098850, basin_refusal::none, 5},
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
// cell (row 7, rows 1 to 7 of its column); within the default two cells
// the lowest row's cell of its column, which gathers more.
TEST(MeasureBasin, SnapsToTheLargestAccumulationWithinReach) {
  struct Case {
    std::optional<double> snap;
    double outlet_y, snap_distance;
    std::uint64_t cells;
  };
  const Case cases[] = {{0.0, 4092500, 100, 7}, {std::nullopt, 4090500, 1900, 9}, {1899.0, 4091500, 900, 8}};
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
    EXPECT_EQ(marked(), 9u);
    for (std::size_t r = 1; r < 10; ++r) EXPECT_TRUE(in_basin(grid.flow, r * 7 + 3)) << r;
  }
  EXPECT_EQ(marked(), 0u);
}

// With ground measures a row at a time, the area is each row's count of
// basin cells times its cells' area, and the path each step's length in its
// row, not dx * dy and dx, dy: the V-valley's 19 cells (rows 1 to 6 three
// cells each, row 7 the outlet alone) and its path (one step across on row
// 1, then six down from rows 1 to 6).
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
  EXPECT_EQ(figures.basin.cells, 19u);
  double area = 1700;  // row 7, the outlet
  for (int r = 1; r <= 6; ++r) area += 3 * (1000 + 100 * r);
  EXPECT_EQ(figures.area, static_cast<float>(area / (1609.344 * 1609.344)));
  double path = 31;                                 // across on row 1
  for (int r = 1; r <= 6; ++r) path += 50 + 2 * r;  // down from row r to r + 1
  EXPECT_DOUBLE_EQ(figures.path_miles, path / 1609.344);
}

}  // namespace
