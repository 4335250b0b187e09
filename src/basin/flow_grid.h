#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// An elevation model on a regular grid and what conditioning makes of it:
// every cell's D8 flow direction and flow accumulation. Rows run from north
// (row 0) to south, columns from west to east, cells row by row.

// The elevation raster: `z` holds width * height elevations, NaN where the
// raster has no data. dx and dy are a cell's width and height in the
// horizontal unit of the coordinate system (both positive).
struct elevation_grid {
  std::size_t width = 0;
  std::size_t height = 0;
  double dx = 1;
  double dy = 1;
  std::vector<float> z;
};

// The eight D8 directions, clockwise from east; direction k + 4 (mod 8) is
// the opposite of k. Each cell's code holds the direction its water leaves
// by, or one of the two codes below, in its low four bits; the high four are
// left zero between the steps that use them as scratch (the fill's closed
// flag, the accumulation's count of inflows, a basin's mark).
enum : std::uint8_t { east, south_east, south, south_west, west, north_west, north, north_east };
inline constexpr int row_step[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr int column_step[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Water leaves the grid here: a data cell on the raster's edge or next to a
// cell without data, with no lower neighbour inside.
inline constexpr std::uint8_t outlet_code = 8;
// No data: outside every basin.
inline constexpr std::uint8_t nodata_code = 9;
inline constexpr std::uint8_t direction_bits = 0x0F;

inline constexpr int opposite(int direction) { return (direction + 4) & 7; }

// The grid after conditioning: 1 byte of code and 4 bytes of accumulation a
// cell (the number of cells, itself included, whose water passes through it;
// 0 for a cell without data).
struct flow_grid {
  std::size_t width = 0;
  std::size_t height = 0;
  double dx = 1;
  double dy = 1;
  std::vector<std::uint8_t> code;
  std::vector<std::uint32_t> accumulation;

  std::uint8_t direction(std::size_t cell) const { return code[cell] & direction_bits; }
  bool has_data(std::size_t cell) const { return direction(cell) != nodata_code; }
  // The cell that `cell` drains into; only for a cell whose direction is 0 to 7.
  std::size_t downstream(std::size_t cell) const {
    const int k = direction(cell);
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) +
                                    row_step[k] * static_cast<std::ptrdiff_t>(width) + column_step[k]);
  }
  // The length of a step in direction k: dx, dy, or the diagonal.
  double step_length(int k) const;
};

// The most cells a grid may have: accumulations and cell numbers are 32 bits.
inline constexpr std::size_t most_cells = 0xFFFFFFFEu;
