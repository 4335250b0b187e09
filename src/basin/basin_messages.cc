#include "basin/basin_messages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "basin/gdal_sources.h"
#include "models/characteristics.h"
#include "numbers/number_format.h"
#include "numbers/number_text.h"

namespace {

// A coordinate or a distance in plain decimals, `decimals` at most:
//   500000 -> "500000",  2033.0766 (3) -> "2033.077"
std::string plain(double value, int decimals = 6) { return number_text(value, trimmed_format(decimals)); }

std::string pair_text(double first, double second) { return plain(first) + "," + plain(second); }

// A point as given, in the shortest text that reads back as its numbers.
std::string lonlat_text(double lon, double lat) {
  return "longitude " + shortest_text(lon) + ", latitude " + shortest_text(lat);
}

// Rounded to 6 decimals, down or up, so that the box holds the raster.
double outward(double value, bool up) {
  const double scaled = value * 1e6;
  return (up ? std::ceil(scaled) : std::floor(scaled)) / 1e6;
}

// The smallest lower bound of area of the three regions' ranges, square miles.
float smallest_area() {
  float least = std::numeric_limits<float>::max();
  for (const region_id region : {region_id::one, region_id::two, region_id::three}) {
    least = std::min(least, range_of(region, characteristic::area).lower);
  }
  return least;
}

// The --snap that reaches a cell centre `distance` away: the distance
// rounded up to a thousandth.
double reaching(double distance) {
  double reach = std::ceil(distance * 1000) / 1000;
  if (reach < distance) reach += 0.001;
  return reach;
}

// The distance from the point (column, row in cell units) to the nearest
// cell centre draining at least `needed` cells, and that cell; infinity
// when none does. Looks ring by ring outwards from the point's cell, and
// stops once a ring lies wholly farther than the nearest found.
double nearest_stream(const flow_grid& flow, double column, double row, double needed, std::size_t& nearest) {
  const auto own_row = static_cast<std::ptrdiff_t>(row), own_column = static_cast<std::ptrdiff_t>(column);
  const auto height = static_cast<std::ptrdiff_t>(flow.height), width = static_cast<std::ptrdiff_t>(flow.width);
  const std::ptrdiff_t rings = std::max({own_row, height - 1 - own_row, own_column, width - 1 - own_column});
  double best = std::numeric_limits<double>::infinity();
  const auto look = [&](std::ptrdiff_t r, std::ptrdiff_t c) {
    if (r < 0 || c < 0 || r >= height || c >= width) return;
    const std::size_t cell = static_cast<std::size_t>(r) * flow.width + static_cast<std::size_t>(c);
    if (static_cast<double>(flow.accumulation[cell]) < needed) return;
    const double across = (static_cast<double>(c) + 0.5 - column) * flow.dx;
    const double down = (static_cast<double>(r) + 0.5 - row) * flow.dy;
    const double d = std::sqrt(across * across + down * down);
    if (d < best || (d == best && cell < nearest)) {
      best = d;
      nearest = cell;
    }
  };
  for (std::ptrdiff_t k = 0; k <= rings; ++k) {
    // A cell k rings out has its centre at least k - 1/2 cells from the point.
    if (static_cast<double>(k) - 0.5 > best / std::min(flow.dx, flow.dy)) break;
    for (std::ptrdiff_t c = own_column - k; c <= own_column + k; ++c) {
      look(own_row - k, c);
      if (k > 0) look(own_row + k, c);
    }
    for (std::ptrdiff_t r = own_row - k + 1; r <= own_row + k - 1; ++r) {
      look(r, own_column - k);
      look(r, own_column + k);
    }
  }
  return best;
}

}  // namespace

bool on_raster(const grid_frame& frame, double x, double y) {
  const double column = frame.column_of(x);
  const double row = frame.row_of(y);
  return column >= 0 && row >= 0 && column < static_cast<double>(frame.width) &&
         row < static_cast<double>(frame.height);
}

std::string outside_words(const grid_frame& frame, double x, double y) {
  const double x_end = frame.x_of(static_cast<double>(frame.width));
  const double y_end = frame.y_of(static_cast<double>(frame.height));
  std::string words = "the point " + shortest_text(x) + "," + shortest_text(y) +
                      " is outside the raster, which spans x " + plain(std::min(frame.x0, x_end)) + " to " +
                      plain(std::max(frame.x0, x_end)) + " and y " + plain(std::min(frame.y0, y_end)) + " to " +
                      plain(std::max(frame.y0, y_end));
  if (on_raster(frame, y, x)) words += "; swapped, " + pair_text(y, x) + " is inside it";
  return words;
}

std::string outside_lonlat_words(const grid_frame& frame, double lon, double lat) {
  std::string words = "the point at " + lonlat_text(lon, lat) + " is outside the raster";
  double west = 0, south = 0, east = 0, north = 0;
  if (!lonlat_bounds(frame, west, south, east, north).empty()) return words;
  words += ", which spans longitude " + plain(outward(west, false)) + " to " + plain(outward(east, true)) +
           " and latitude " + plain(outward(south, false)) + " to " + plain(outward(north, true));
  double x = 0, y = 0;
  if (std::fabs(lat) <= 180 && std::fabs(lon) <= 90 && from_lonlat(frame, lat, lon, x, y).empty() &&
      on_raster(frame, x, y)) {
    words += "; swapped, " + lonlat_text(lat, lon) + " is inside it";
  }
  return words;
}

std::string stream_words(const flow_grid& flow, const grid_frame& frame, double x, double y,
                         const basin_figures& figures) {
  const float least = smallest_area();
  if (figures.refusal != basin_refusal::no_path && !(figures.area < least)) return std::string();
  const double metres = frame.metres_per_unit;
  const double cell_miles = (frame.dx * metres) * (frame.dy * metres) / (metres_per_mile * metres_per_mile);
  const double needed = std::ceil(static_cast<double>(least) / cell_miles);
  std::size_t nearest = 0;
  const double best = nearest_stream(flow, frame.column_of(x), frame.row_of(y), needed, nearest);
  const std::string area = shortest_text(least) + " square miles";
  const std::string reach = plain(reaching(best), 3);
  if (!std::isfinite(best)) return "no cell of the raster drains " + area;
  if (best <= std::max(frame.dx, frame.dy)) return std::string();
  const double at_x = frame.x_of(static_cast<double>(nearest % flow.width) + 0.5);
  const double at_y = frame.y_of(static_cast<double>(nearest / flow.width) + 0.5);
  return "the nearest stream draining at least " + area + " is " + reach + " from the point, at " +
         pair_text(at_x, at_y) + ": --snap " + reach + " reaches it";
}

std::string snap_words(const basin_figures& figures, bool snap_given) {
  if (snap_given) return std::string();
  const std::uint64_t own = figures.point_cells;
  if (!(figures.basin.cells > 2 * own)) return std::string();
  return "the snap moved the point " + plain(figures.snap_distance, 3) + " onto a stream of " +
         std::to_string(figures.basin.cells) + " cells, more than twice the " + std::to_string(own) +
         " at the point: --snap 0 keeps its own cell";
}
