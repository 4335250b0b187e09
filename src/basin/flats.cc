#include "basin/flats.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

namespace {

// Marks in the code's high bits while the flats are resolved (the fill's
// closed flag and a basin's mark are not set meanwhile).
constexpr std::uint8_t away_flag = 0x20;     // reached from higher ground
constexpr std::uint8_t towards_flag = 0x40;  // reached from a way down
constexpr std::uint8_t marks = flat_flag | away_flag | towards_flag;
// Step counts are kept below this, so that the combined value fits 32 bits;
// only a flat more than a billion cells across would reach it.
constexpr std::uint32_t most_steps = 1u << 30;

struct flat_walk {
  const elevation_grid& dem;
  std::vector<std::uint8_t>& code;
  std::vector<std::uint32_t>& value;

  bool flat(std::size_t cell) const { return (code[cell] & flat_flag) != 0; }
  std::uint8_t low(std::size_t cell) const { return code[cell] & direction_bits; }
  // The neighbours of `cell` on the grid: `next` and `count` of them.
  int around(std::size_t cell, std::size_t (&next)[8]) const {
    const std::size_t row = cell / dem.width;
    const std::size_t column = cell % dem.width;
    const bool north = row > 0, south = row + 1 < dem.height, west = column > 0, east = column + 1 < dem.width;
    const std::size_t w = dem.width;
    int n = 0;
    if (east) next[n++] = cell + 1;
    if (south && east) next[n++] = cell + w + 1;
    if (south) next[n++] = cell + w;
    if (south && west) next[n++] = cell + w - 1;
    if (west) next[n++] = cell - 1;
    if (north && west) next[n++] = cell - w - 1;
    if (north) next[n++] = cell - w;
    if (north && east) next[n++] = cell - w + 1;
    return n;
  }
  // A neighbour with data at the level of `cell` (nodata is NaN: never equal).
  bool level(std::size_t cell, std::size_t next) const { return dem.z[next] == dem.z[cell]; }
};

// Steps from the nearest higher ground, in `value`, for every flat cell of
// a flat that touches higher ground (marked away_flag).
void away_from_higher(flat_walk& walk) {
  std::queue<std::uint32_t> front;
  for (std::size_t cell = 0; cell < walk.code.size(); ++cell) {
    if (!walk.flat(cell)) continue;
    std::size_t next[8];
    const int n = walk.around(cell, next);
    for (int i = 0; i < n; ++i) {
      if (!(walk.dem.z[next[i]] > walk.dem.z[cell])) continue;
      walk.code[cell] |= away_flag;
      walk.value[cell] = 0;
      front.push(static_cast<std::uint32_t>(cell));
      break;
    }
  }
  while (!front.empty()) {
    const std::size_t cell = front.front();
    front.pop();
    std::size_t around[8];
    const int n = walk.around(cell, around);
    for (int i = 0; i < n; ++i) {
      const std::size_t next = around[i];
      if (!walk.flat(next) || !walk.level(cell, next) || (walk.code[next] & away_flag) != 0) continue;
      walk.code[next] |= away_flag;
      walk.value[next] = std::min(walk.value[cell] + 1, most_steps);
      front.push(static_cast<std::uint32_t>(next));
    }
  }
}

// Spreads the steps from the way down over the flats reached from the
// cells of `front` (cell, steps), leaving in `value` twice the steps less
// those from higher ground.
void towards_lower(flat_walk& walk, std::queue<std::pair<std::uint32_t, std::uint32_t>>& front) {
  while (!front.empty()) {
    const auto [cell, steps] = front.front();
    front.pop();
    std::size_t around[8];
    const int n = walk.around(cell, around);
    for (int i = 0; i < n; ++i) {
      const std::size_t next = around[i];
      if (!walk.flat(next) || !walk.level(cell, next) || (walk.code[next] & towards_flag) != 0) continue;
      const std::uint32_t away = (walk.code[next] & away_flag) != 0 ? walk.value[next] : 0;
      const std::uint32_t more = std::min(steps + 1, most_steps);
      walk.code[next] = static_cast<std::uint8_t>((walk.code[next] & marks) | towards_flag);
      walk.value[next] = 2 * more + (most_steps - away);
      front.push({static_cast<std::uint32_t>(next), more});
    }
  }
}

// The ways down: first the cells beside a flat at its level that drain
// lower or off the grid; then, for the flats none reaches, their cells on the boundary,
// which stay outlets.
void spread_ways_down(flat_walk& walk) {
  std::queue<std::pair<std::uint32_t, std::uint32_t>> front;
  // The flat cells beside a way down are one step from it.
  for (std::size_t cell = 0; cell < walk.code.size(); ++cell) {
    if (!walk.flat(cell)) continue;
    std::size_t around[8];
    const int n = walk.around(cell, around);
    for (int i = 0; i < n; ++i) {
      if (walk.flat(around[i]) || !walk.level(cell, around[i])) continue;
      const std::uint32_t away = (walk.code[cell] & away_flag) != 0 ? walk.value[cell] : 0;
      walk.code[cell] = static_cast<std::uint8_t>((walk.code[cell] & marks) | towards_flag);
      walk.value[cell] = 2 + (most_steps - away);
      front.push({static_cast<std::uint32_t>(cell), 1});
      break;
    }
  }
  towards_lower(walk, front);
  for (std::size_t cell = 0; cell < walk.code.size(); ++cell) {
    if (!walk.flat(cell) || (walk.code[cell] & towards_flag) != 0 || walk.low(cell) != outlet_code) continue;
    const std::uint32_t away = (walk.code[cell] & away_flag) != 0 ? walk.value[cell] : 0;
    walk.code[cell] |= towards_flag;
    walk.value[cell] = most_steps - away;
    front.push({static_cast<std::uint32_t>(cell), 0});
  }
  towards_lower(walk, front);
}

// The direction of a flat cell: to the neighbour at its level of least
// value (a cell that drains lower counts 0), if less than its own; of equal
// values the nearer, then the first clockwise from east.
std::uint8_t across_flat(const flat_walk& walk, std::size_t cell, const double (&distance)[8]) {
  int best = -1;
  std::uint32_t least = walk.value[cell];
  double nearest = 0;
  const std::size_t row = cell / walk.dem.width;
  const std::size_t column = cell % walk.dem.width;
  for (int k = 0; k < 8; ++k) {
    if ((row_step[k] < 0 && row == 0) || (row_step[k] > 0 && row + 1 == walk.dem.height)) continue;
    if ((column_step[k] < 0 && column == 0) || (column_step[k] > 0 && column + 1 == walk.dem.width)) continue;
    const std::size_t next = static_cast<std::size_t>(
        static_cast<std::ptrdiff_t>(cell) + row_step[k] * static_cast<std::ptrdiff_t>(walk.dem.width) + column_step[k]);
    if (!walk.level(cell, next)) continue;
    std::uint32_t v = 0;
    if (walk.flat(next)) {
      if ((walk.code[next] & towards_flag) == 0) continue;
      v = walk.value[next];
    }
    if (v < least || (best >= 0 && v == least && distance[k] < nearest)) {
      best = k;
      least = v;
      nearest = distance[k];
    }
  }
  return best < 0 ? outlet_code : static_cast<std::uint8_t>(best);
}

}  // namespace

void resolve_flats(const elevation_grid& dem, std::vector<std::uint8_t>& code, std::vector<std::uint32_t>& scratch) {
  scratch.resize(code.size());
  flat_walk walk{dem, code, scratch};
  away_from_higher(walk);
  spread_ways_down(walk);
  const double diagonal = std::sqrt(dem.dx * dem.dx + dem.dy * dem.dy);
  const double distance[8] = {dem.dx, diagonal, dem.dy, diagonal, dem.dx, diagonal, dem.dy, diagonal};
  for (std::size_t cell = 0; cell < code.size(); ++cell) {
    if (!walk.flat(cell) || walk.low(cell) == outlet_code) continue;
    // Reached from a way down (every flat is, after the fill): its direction.
    const bool reached = (code[cell] & towards_flag) != 0;
    code[cell] =
        static_cast<std::uint8_t>((code[cell] & marks) | (reached ? across_flat(walk, cell, distance) : outlet_code));
  }
  for (std::uint8_t& c : code) c &= direction_bits;
}
