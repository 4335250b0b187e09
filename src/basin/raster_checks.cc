#include "basin/raster_checks.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "numbers/number_text.h"

namespace {

// Bytes in GiB (2^30, as --max-memory's G) to one decimal, the decimal
// dropped when zero.
//   32.4e9 -> "30.2 GiB", 2^30 -> "1 GiB", 2^26 -> "0.1 GiB"
std::string gigabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1073741824.0);
  std::string shown = text;
  if (shown.ends_with(".0")) shown.resize(shown.size() - 2);
  return shown + " GiB";
}

// Whether a length or an area is an ordinary positive double: finite,
// above zero and not denormal.
bool usable(double value) { return std::isnormal(value) && value > 0; }

}  // namespace

std::string frame_problem(const grid_frame& frame) {
  if (!std::isfinite(frame.x0) || !std::isfinite(frame.y0)) {
    return "the raster's extent is not finite: west edge " + shortest_text(frame.x0) + ", north edge " +
           shortest_text(frame.y0);
  }
  const std::string cells =
      "the raster's cells are " + shortest_text(frame.dx) + " by " + shortest_text(frame.dy) + " units";
  if (!std::isfinite(frame.dx) || !std::isfinite(frame.dy)) return cells + ": not finite";
  const double east = frame.x_of(static_cast<double>(frame.width));
  const double south = frame.y_of(static_cast<double>(frame.height));
  if (!std::isfinite(east) || !std::isfinite(south)) {
    return "the raster's extent is not finite: east edge " + shortest_text(east) + ", south edge " +
           shortest_text(south);
  }
  // In longitude and latitude each row's ground measures stand for its cells.
  if (!frame.ground.empty()) {
    double all = 0;
    for (const double row_area : frame.ground.area) {
      if (!usable(row_area)) return cells + (row_area < 1 ? ": too small to measure" : ": too large to measure");
      all += row_area * static_cast<double>(frame.width);
    }
    if (!(all / (metres_per_mile * metres_per_mile) <= std::numeric_limits<float>::max())) {
      return cells + ": too large to measure";
    }
    return std::string();
  }
  const double width = frame.dx * frame.metres_per_unit;
  const double height = frame.dy * frame.metres_per_unit;
  const double cell_area = width * height;
  const double cells_in_all = static_cast<double>(frame.width) * static_cast<double>(frame.height);
  const double square_miles = cell_area * cells_in_all / (metres_per_mile * metres_per_mile);
  const double one_cell = cell_area / (metres_per_mile * metres_per_mile);
  if (!usable(frame.dx) || !usable(frame.dy) || !usable(width) || !usable(height) || !usable(cell_area) ||
      !(one_cell >= std::numeric_limits<float>::min())) {
    return cells + (cell_area < 1 ? ": too small to measure" : ": too large to measure");
  }
  if (!(square_miles <= std::numeric_limits<float>::max())) return cells + ": too large to measure";
  return std::string();
}

std::string memory_problem(std::size_t width, std::size_t height, std::optional<std::uint64_t> cap,
                           std::optional<std::uint64_t> available) {
  const std::optional<std::uint64_t> limit = cap ? cap : available;
  if (!limit) return std::string();
  const std::uint64_t cells = static_cast<std::uint64_t>(width) * height;
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max() / bytes_a_cell;
  const std::uint64_t needed = cells > most ? std::numeric_limits<std::uint64_t>::max() : cells * bytes_a_cell;
  if (needed <= *limit) return std::string();
  return "the raster's " + std::to_string(width) + " x " + std::to_string(height) + " cells need " + gigabytes(needed) +
         " of memory, more than the " + gigabytes(*limit) + (cap ? " --max-memory allows" : " available");
}

std::optional<std::uint64_t> available_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    unsigned long long kilobytes = 0;
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kilobytes) == 1) return std::uint64_t{kilobytes} * 1024;
  }
  return std::nullopt;
}
