#include "basin/basin_outline.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace {

// Memory goes with the basin's extent only as a bit and a group number a
// cell; the sides, the rings' corners, go with its perimeter.
constexpr std::uint32_t none = 0xFFFFFFFFu;

// The set with a border of one empty cell, so that every cell beside a
// marked one exists; its cells' 4-connected groups numbered from 0.
struct padded_cells {
  std::size_t width = 0, height = 0;
  std::vector<std::uint32_t> group;  // none for an empty cell
};

padded_cells group_cells(const std::vector<std::uint8_t>& cells, std::size_t width, std::size_t height) {
  padded_cells grid{width + 2, height + 2, {}};
  grid.group.assign(grid.width * grid.height, none);
  std::vector<bool> marked(grid.group.size(), false);
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) marked[(r + 1) * grid.width + c + 1] = cells[r * width + c] != 0;
  }
  std::uint32_t groups = 0;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < marked.size(); ++start) {
    if (!marked[start] || grid.group[start] != none) continue;
    grid.group[start] = groups;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t cell = stack.back();
      stack.pop_back();
      for (const std::size_t next : {cell - 1, cell + 1, cell - grid.width, cell + grid.width}) {
        if (marked[next] && grid.group[next] == none) {
          grid.group[next] = groups;
          stack.push_back(next);
        }
      }
    }
    ++groups;
  }
  return grid;
}

// A side of a marked cell beside an empty one, directed with the marked
// cell on its left (y up): from corner `from` to corner `to`, corners
// numbered row by row over the padded grid's (width + 1) x (height + 1).
struct side {
  std::size_t from, to, inside, outside;
};

std::vector<side> cell_sides(const padded_cells& grid) {
  std::vector<side> sides;
  const std::size_t w = grid.width, corners = w + 1;
  for (std::size_t r = 1; r + 1 < grid.height; ++r) {
    for (std::size_t c = 1; c + 1 < w; ++c) {
      const std::size_t cell = r * w + c;
      if (grid.group[cell] == none) continue;
      const std::size_t nw = r * corners + c, ne = nw + 1, sw = nw + corners, se = sw + 1;
      if (grid.group[cell - w] == none) sides.push_back({ne, nw, cell, cell - w});
      if (grid.group[cell - 1] == none) sides.push_back({nw, sw, cell, cell - 1});
      if (grid.group[cell + w] == none) sides.push_back({sw, se, cell, cell + w});
      if (grid.group[cell + 1] == none) sides.push_back({se, ne, cell, cell + 1});
    }
  }
  return sides;
}

// The sides leaving each corner, one or two: the sides' numbers in order
// of the corner they leave.
class sides_leaving {
 public:
  explicit sides_leaving(const std::vector<side>& sides) : sides_(sides), order_(sides.size()) {
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(),
              [&](std::size_t a, std::size_t b) { return sides[a].from < sides[b].from; });
  }
  // The first side leaving `corner`, and a second or none (sides.size()).
  std::array<std::size_t, 2> at(std::size_t corner) const {
    const auto first = std::lower_bound(order_.begin(), order_.end(), corner,
                                        [&](std::size_t i, std::size_t c) { return sides_[i].from < c; });
    const auto second = first + 1;
    return {*first, second != order_.end() && sides_[*second].from == corner ? *second : sides_.size()};
  }

 private:
  const std::vector<side>& sides_;
  std::vector<std::size_t> order_;
};

// The side after `in`: at a corner where two marked cells meet diagonally
// it goes on around the same empty cell when they are one group (so the
// rings split there), around the same marked cell when they are not.
std::size_t next_side(const std::vector<side>& sides, const padded_cells& grid, const sides_leaving& leaving,
                      std::size_t in) {
  const std::array<std::size_t, 2> out = leaving.at(sides[in].to);
  if (out[1] == sides.size()) return out[0];
  const side& a = sides[out[0]];
  const side& b = sides[out[1]];
  if (grid.group[a.inside] == grid.group[b.inside]) return a.outside == sides[in].outside ? out[0] : out[1];
  return a.inside == sides[in].inside ? out[0] : out[1];
}

// Twice the ring's signed area, y up: positive for the outer ring.
std::int64_t twice_area(const outline_ring& ring) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
    sum += ring[i + 1].column * ring[i].row - ring[i].column * ring[i + 1].row;
  }
  return sum;
}

// The ring's corners where it turns, back in the caller's cells, closed.
outline_ring turning_corners(const std::vector<corner>& passed) {
  outline_ring ring;
  const std::size_t n = passed.size();
  for (std::size_t i = 0; i < n; ++i) {
    const corner& before = passed[(i + n - 1) % n];
    const corner& at = passed[i];
    const corner& after = passed[(i + 1) % n];
    const bool straight =
        (before.column == at.column && at.column == after.column) || (before.row == at.row && at.row == after.row);
    if (!straight) ring.push_back({at.column - 1, at.row - 1});
  }
  ring.push_back(ring.front());
  return ring;
}

}  // namespace

std::vector<outline_polygon> cell_outline(const std::vector<std::uint8_t>& cells, std::size_t width,
                                          std::size_t height) {
  const padded_cells grid = group_cells(cells, width, height);
  const std::vector<side> sides = cell_sides(grid);
  const std::size_t corners = grid.width + 1;
  const sides_leaving leaving(sides);
  std::map<std::uint32_t, outline_polygon> polygons;
  std::vector<bool> used(sides.size(), false);
  std::vector<corner> passed;
  for (std::size_t first = 0; first < sides.size(); ++first) {
    if (used[first]) continue;
    passed.clear();
    for (std::size_t at = first; !used[at]; at = next_side(sides, grid, leaving, at)) {
      used[at] = true;
      const std::size_t from = sides[at].from;
      passed.push_back({static_cast<std::int64_t>(from % corners), static_cast<std::int64_t>(from / corners)});
    }
    outline_ring ring = turning_corners(passed);
    outline_polygon& polygon = polygons[grid.group[sides[first].inside]];
    if (twice_area(ring) > 0) {
      polygon.insert(polygon.begin(), std::move(ring));
    } else {
      polygon.push_back(std::move(ring));
    }
  }
  std::vector<outline_polygon> outline;
  for (auto& [group, polygon] : polygons) outline.push_back(std::move(polygon));
  return outline;
}
