#pragma once
#include <cstdint>
#include <vector>

#include "basin/flow_grid.h"

// Directions across flats: where the filled elevations leave cells with no
// lower neighbour, water goes towards the flat's lower ground and away from
// its higher ground, by the two gradients of Barnes, Lehman and Mulla (2014,
// "An efficient assignment of drainage direction over flat surfaces"). Each
// flat cell's count of steps to the nearest way down (a neighbour of the
// flat's level that drains lower or off the grid) is doubled, and its count of
// steps from the nearest higher ground taken off; each flat cell then
// drains to the neighbour on the flat of least such value, which is always
// less than its own, so no water circles. A flat with no way down inside
// the grid drains to its cells on the boundary (the raster's edge or next
// to no data), which are then outlets; a flat with a way down drains all
// of it there, its boundary cells included. Linear time; memory: the
// accumulation's 4 bytes a cell as scratch and two first-in first-out
// queues of flat cells.

// The mark set_flow_directions leaves on a cell with no lower neighbour, in
// the code's high bits, over its low bits: outlet_code on the boundary, 0
// inside.
inline constexpr std::uint8_t flat_flag = 0x10;

// Sets the direction of every cell marked flat_flag (leaving outlet_code on
// the boundary cells of a flat with no way down) and clears the marks;
// `scratch` is overwritten. `dem` holds the filled elevations.
//   3 x 3 all at 1 -> the middle drains east, to the first of its boundary
//   neighbours, which are outlets
void resolve_flats(const elevation_grid& dem, std::vector<std::uint8_t>& code, std::vector<std::uint32_t>& scratch);
