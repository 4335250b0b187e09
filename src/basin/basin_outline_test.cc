#include "basin/basin_outline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Cells from rows of '1' and '0'.
std::vector<std::uint8_t> cells_of(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> cells;
  for (const std::string& row : rows) {
    for (char c : row) cells.push_back(c == '1' ? 1 : 0);
  }
  return cells;
}

using ring = std::vector<corner>;

struct Case {
  const char* what;
  std::vector<std::string> rows;
  std::vector<std::vector<ring>> want;
};

// Rings worked out by hand on squared paper: outer rings counterclockwise
// with y up (down the west side first), holes clockwise.
const Case cases[] = {
    {"a block", {"11", "11"}, {{{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}}}},
    {"a ring around a hole",
     {"111", "101", "111"},
     {{{{0, 0}, {0, 3}, {3, 3}, {3, 0}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}}}},
    // The hole of cell (1, 1) meets the notch of cell (2, 2) at corner
    // (2, 2): two rings touching there, neither touching itself.
    {"a hole pinched against a notch",
     {"111", "101", "110"},
     {{{{0, 0}, {0, 3}, {2, 3}, {2, 2}, {3, 2}, {3, 0}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}}}},
    // Two groups meeting at a corner: two polygons.
    {"cells meeting at a corner",
     {"10", "01"},
     {{{{1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}}}, {{{2, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}}}}},
    // Two L-shaped groups, each meeting the other at two corners.
    {"two groups meeting at two corners",
     {"110", "101", "011"},
     {{{{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}},
      {{{3, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 3}, {3, 3}, {3, 1}}}}},
};

TEST(CellOutline, RingsAsDrawnByHand) {
  for (const Case& c : cases) {
    const std::size_t width = c.rows.front().size();
    EXPECT_EQ(cell_outline(cells_of(c.rows), width, c.rows.size()), c.want) << c.what;
  }
}

}  // namespace
