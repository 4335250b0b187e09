#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "basin/grid_frame.h"

// What an elevation raster must be before it is read: cells and an extent
// that are ordinary numbers, and a grid that fits in memory. No file and
// no GDAL: the frame and the figures in, the reason out (empty when usable).

// The bytes a cell of the grid takes while it is conditioned and measured:
// its elevation (4), its code (1) and its accumulation (4).
inline constexpr std::uint64_t bytes_a_cell = 9;

// Why a frame's cell size or extent cannot be measured on: not finite, zero
// or denormal, in its unit and once in metres (a cell's width, height and
// area), and the whole raster's area as the 32-bit square miles a basin's
// area is written in.
//   cells 1e-300 wide     -> "the raster's cells are 1e-300 by 1e-300 units: too small to measure"
//   cells 1e300 wide      -> "the raster's cells are 1e+300 by 1e+300 units: too large to measure"
//   x0 inf                -> "the raster's extent is not finite: west edge inf, north edge 0"
[[nodiscard]] std::string frame_problem(const grid_frame& frame);

// Why a grid of width x height cells is too large for `limit` bytes (the
// cap given, else the memory available), or empty.
//   60000 x 60000, cap 1G -> "the raster's 60000 x 60000 cells need 30.2 GiB of memory, more than the 1 GiB
//                            --max-memory allows"
//   60000 x 60000, 21.7 GiB available -> "... more than the 21.7 GiB available"
[[nodiscard]] std::string memory_problem(std::size_t width, std::size_t height, std::optional<std::uint64_t> cap,
                                         std::optional<std::uint64_t> available);

// The memory the kernel says is available (MemAvailable in /proc/meminfo),
// in bytes; none where it cannot be read.
std::optional<std::uint64_t> available_memory();
