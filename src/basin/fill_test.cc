// The depression fill against a plain Priority-Flood (Barnes, Lehman and
// Mulla 2014: one binary heap ordered by the float elevation, then the cell
// number, and a first-in first-out queue for the cells raised), on generated
// elevation models: the same filled surface and the same flow directions,
// cell by cell.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <queue>
#include <vector>

#include "basin/conditioning.h"

namespace {

constexpr std::uint8_t closed = 0x80;

bool on_grid(const elevation_grid& dem, std::size_t row, std::size_t column, int k) {
  const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(row) + row_step[k];
  const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(column) + column_step[k];
  return r >= 0 && c >= 0 && r < static_cast<std::ptrdiff_t>(dem.height) && c < static_cast<std::ptrdiff_t>(dem.width);
}

// The boundary, closed and queued: data cells on the edge or beside no data.
template <typename Heap>
void reference_seeds(const elevation_grid& dem, std::vector<std::uint8_t>& code, Heap& open) {
  for (std::size_t cell = 0; cell < dem.z.size(); ++cell) {
    if (code[cell] != 0) continue;
    const std::size_t row = cell / dem.width, column = cell % dem.width;
    bool outlet = false;
    for (int k = 0; k < 8; ++k) {
      outlet = outlet || !on_grid(dem, row, column, k) ||
               std::isnan(dem.z[(row + row_step[k]) * dem.width + column + column_step[k]]);
    }
    if (!outlet) continue;
    code[cell] = outlet_code | closed;
    open.push({dem.z[cell], static_cast<std::uint32_t>(cell)});
  }
}

void reference_fill(elevation_grid& dem, std::vector<std::uint8_t>& code) {
  struct open_cell {
    float z;
    std::uint32_t cell;
  };
  struct higher {
    bool operator()(const open_cell& a, const open_cell& b) const {
      return a.z > b.z || (a.z == b.z && a.cell > b.cell);
    }
  };
  code.assign(dem.z.size(), 0);
  for (std::size_t cell = 0; cell < dem.z.size(); ++cell) {
    if (std::isnan(dem.z[cell])) code[cell] = nodata_code | closed;
  }
  std::priority_queue<open_cell, std::vector<open_cell>, higher> open;
  std::queue<std::size_t> pit;
  reference_seeds(dem, code, open);
  while (!open.empty() || !pit.empty()) {
    std::size_t cell;
    if (!pit.empty()) {
      cell = pit.front();
      pit.pop();
    } else {
      cell = open.top().cell;
      open.pop();
    }
    const std::size_t row = cell / dem.width, column = cell % dem.width;
    for (int k = 0; k < 8; ++k) {
      if (!on_grid(dem, row, column, k)) continue;
      const std::size_t next = (row + row_step[k]) * dem.width + column + column_step[k];
      if ((code[next] & closed) != 0) continue;
      code[next] |= closed;
      if (dem.z[next] <= dem.z[cell]) {
        dem.z[next] = dem.z[cell];
        pit.push(next);
      } else {
        open.push({dem.z[next], static_cast<std::uint32_t>(next)});
      }
    }
  }
  for (std::uint8_t& c : code) c &= direction_bits;
}

// Terrain of `width` x `height` from a fixed generator: a tilt, noise in
// `steps` levels of `step` metres (few levels: many flats and pits), and a
// share of cells without data (in 1,000ths); zeros of both signs among
// the levels when `zeros`; with `extremes`, a quarter of the cells from
// the ends of the floats (infinities, the largest, the least denormals).
struct terrain_case {
  std::size_t width, height;
  float tilt, step;
  std::uint32_t steps, nodata_per_1000;
  bool zeros, extremes = false;
};

constexpr float extreme_values[] = {-std::numeric_limits<float>::infinity(),   -std::numeric_limits<float>::max(),
                                    -std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min(),
                                    std::numeric_limits<float>::max(),         std::numeric_limits<float>::infinity()};

elevation_grid terrain(const terrain_case& t, std::uint64_t seed) {
  elevation_grid dem;
  dem.width = t.width;
  dem.height = t.height;
  dem.dx = 30;
  dem.dy = 20;
  std::uint64_t state = seed;
  for (std::size_t r = 0; r < t.height; ++r) {
    for (std::size_t c = 0; c < t.width; ++c) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      float z = static_cast<float>(t.height - r) * t.tilt + static_cast<float>(state % t.steps) * t.step;
      if (t.zeros && (state >> 20) % 4 == 0) z = (state >> 24) % 2 == 0 ? 0.0f : -0.0f;
      if (t.extremes && (state >> 40) % 4 == 0) z = extreme_values[(state >> 44) % std::size(extreme_values)];
      if ((state >> 32) % 1000 < t.nodata_per_1000) z = std::numeric_limits<float>::quiet_NaN();
      dem.z.push_back(z);
    }
  }
  return dem;
}

constexpr terrain_case cases[] = {
    {1, 1, 0, 1, 5, 0, false},
    {1, 9, 0, 1, 5, 0, false},
    {9, 1, 0, 1, 5, 0, false},
    {3, 3, 0, 1, 2, 0, false},
    {40, 30, 0, 1, 3, 0, false},
    {40, 30, 0.1f, 0.005f, 1000, 0, false},
    {57, 43, 0, 1, 2, 150, false},
    {64, 64, 0.01f, 0.5f, 7, 30, false},
    {50, 50, 0, 1, 4, 600, false},
    {31, 37, 0, -1, 3, 20, true},
    {45, 45, 0.2f, 1, 2, 0, true},
    {33, 29, 0, 1, 3, 50, true, true},
    {1000, 1000, 0.1f, 0.005f, 1000, 0, false},
};

// The reference's surface and directions, and the fill's, on a copy each.
TEST(DepressionFill, SameSurfaceAndDirectionsAsAPlainPriorityFlood) {
  for (const terrain_case& t : cases) {
    for (std::uint64_t seed : {0x9E3779B97F4A7C15u, 0xD1B54A32D192ED03u}) {
      const elevation_grid original = terrain(t, seed);
      elevation_grid want = original, got = original;
      std::vector<std::uint8_t> want_code, got_code;
      std::vector<std::uint32_t> scratch;
      reference_fill(want, want_code);
      fill_depressions(got, got_code);
      set_flow_directions(want, want_code, scratch);
      set_flow_directions(got, got_code, scratch);
      for (std::size_t cell = 0; cell < original.z.size(); ++cell) {
        const bool same = got.z[cell] == want.z[cell] || (std::isnan(got.z[cell]) && std::isnan(want.z[cell]));
        ASSERT_TRUE(same) << t.width << "x" << t.height << " cell " << cell << ": " << got.z[cell] << " against "
                          << want.z[cell];
        ASSERT_EQ(got_code[cell], want_code[cell]) << t.width << "x" << t.height << " cell " << cell;
      }
    }
  }
}

// A cell at the level of its spill keeps its value: a -0.0 pit beside +0.0
// ground stays -0.0, and a pit below -0.0 ground rises to -0.0.
TEST(DepressionFill, ZerosOfEitherSignAreOneLevelAndKeepTheirSign) {
  struct zero_case {
    float ground, pit, want;
  };
  constexpr zero_case zeros[] = {{0.0f, -0.0f, -0.0f}, {-0.0f, 0.0f, 0.0f}, {-0.0f, -1.0f, -0.0f}, {0.0f, -1.0f, 0.0f}};
  for (const zero_case& z : zeros) {
    elevation_grid dem;
    dem.width = dem.height = 3;
    dem.z.assign(9, z.ground);
    dem.z[4] = z.pit;
    std::vector<std::uint8_t> code;
    fill_depressions(dem, code);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(dem.z[4]), std::bit_cast<std::uint32_t>(z.want))
        << z.ground << " around " << z.pit;
  }
}

}  // namespace
