#include "basin/raster_checks.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

grid_frame frame_of(double x0, double y0, double cell, double metres_per_unit = 1) {
  grid_frame frame;
  frame.x0 = x0;
  frame.y0 = y0;
  frame.dx = frame.dy = cell;
  frame.width = 7;
  frame.height = 10;
  frame.metres_per_unit = metres_per_unit;
  return frame;
}

// Cell sizes and corners: the ordinary ones pass, the rest say why.
TEST(RasterChecks, CellsAndExtentThatAreNoOrdinaryNumbers) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    grid_frame frame;
    const char* why;
  };
  const Case cases[] = {
      {frame_of(500000, 4100000, 1000), ""},
      {frame_of(0, 0, 0.001), ""},  // a millimetre: 3.9e-13 square miles a cell
      {frame_of(0, 0, 1e-300), "the raster's cells are 1e-300 by 1e-300 units: too small to measure"},
      {frame_of(0, 0, 5e-324), "the raster's cells are 5e-324 by 5e-324 units: too small to measure"},
      // 1e-19 m: 1e-38 m^2 is 3.9e-45 square miles, a denormal float.
      {frame_of(0, 0, 1e-19), "the raster's cells are 1e-19 by 1e-19 units: too small to measure"},
      {frame_of(0, 0, 1e300), "the raster's cells are 1e+300 by 1e+300 units: too large to measure"},
      // 1e20 m a side: 1e40 m^2 is 3.9e33 square miles a cell, 2.7e35 in
      // all, within a float; 1e22: 2.7e39 in all, beyond one.
      {frame_of(0, 0, 1e20), ""},
      {frame_of(0, 0, 1e22), "the raster's cells are 1e+22 by 1e+22 units: too large to measure"},
      {frame_of(0, 0, inf), "the raster's cells are inf by inf units: not finite"},
      {frame_of(inf, 0, 1), "the raster's extent is not finite: west edge inf, north edge 0"},
      {frame_of(1.79e308, 0, 1e306), "the raster's extent is not finite: east edge inf, south edge -1e+307"},
      // The unit counts: 2e-16 m a side is 1.5e-38 square miles a cell, a
      // normal float; 2e-16 feet is 1.4e-39, a denormal one.
      {frame_of(0, 0, 2e-16), ""},
      {frame_of(0, 0, 2e-16, 0.3048), "the raster's cells are 2e-16 by 2e-16 units: too small to measure"},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_problem(c.frame), c.why) << c.frame.dx;
}

TEST(RasterChecks, MemoryForTheGrid) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  struct Case {
    std::size_t width, height;
    std::optional<std::uint64_t> cap, available;
    const char* why;
  };
  const Case cases[] = {
      {60000, 60000, gib, std::nullopt,
       "the raster's 60000 x 60000 cells need 30.2 GiB of memory, more than the 1 GiB --max-memory allows"},
      // The cap decides, not what is available.
      {60000, 60000, 64 * gib, gib, ""},
      {60000, 60000, std::nullopt, 22 * gib + gib / 2,
       "the raster's 60000 x 60000 cells need 30.2 GiB of memory, more than the 22.5 GiB available"},
      // 9 bytes a cell: 1000 x 1000 cells take 9,000,000 bytes.
      {1000, 1000, 9000000, std::nullopt, ""},
      {1000, 1000, 8999999, std::nullopt,
       "the raster's 1000 x 1000 cells need 0 GiB of memory, more than the 0 GiB --max-memory allows"},
      {1000, 1000, std::nullopt, std::nullopt, ""},  // nothing known: not weighed
  };
  for (const Case& c : cases) EXPECT_EQ(memory_problem(c.width, c.height, c.cap, c.available), c.why);
}

}  // namespace
