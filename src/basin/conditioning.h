#pragma once
#include <cstdint>
#include <vector>

#include "basin/flow_grid.h"

// Conditioning an elevation model so that every data cell drains to an
// outlet: depressions filled, flow directions, flow accumulation. Time close
// to linear in the number of cells (the fill's priority queue adds a
// logarithm of its length, which is the length of the flooded front, not of
// the grid); memory 5 bytes a cell beyond the elevations (code and
// accumulation) and the fill's queues.

// Fills every depression by the Priority-Flood algorithm with the
// small-gradient variant (Barnes, Lehman and Mulla 2014, "Priority-Flood+ε"):
// the outlets (data cells on the edge or next to a cell without data) seed a
// queue ordered by elevation; each cell taken from it closes its open
// neighbours, and a neighbour no higher than the cell is raised to the next
// float above the cell's elevation and taken next, before any cell of the
// queue. The elevations change in place; afterwards each cell that is not an
// outlet is strictly higher than the cell that reached it, so flats and
// filled pits slope, by one float step a cell, towards where they spill.
// `code` is sized to the grid and set to outlet_code, nodata_code, or 0 for
// every other cell.
//   3 x 3 of 5 with the middle 1 -> the middle becomes nextafter(5) and drains
void fill_depressions(elevation_grid& dem, std::vector<std::uint8_t>& code);

// D8 directions on the filled elevations: each cell that is not an outlet
// drains to the neighbour of steepest descent, the fall divided by the
// distance between the cells' centres (dx, dy, or the diagonal
// sqrt(dx^2 + dy^2)); of equal descents the first clockwise from east.
void set_flow_directions(const elevation_grid& dem, std::vector<std::uint8_t>& code);

// Flow accumulation: each cell's count of the cells that drain through it,
// itself included. Every cell is visited once its inflows are all counted,
// by following the flow downstream from the cells no water enters; no queue.
void accumulate_flow(flow_grid& flow);

// All three: the elevations filled in place, the directions and the
// accumulation. The grid must have at most most_cells cells.
flow_grid condition(elevation_grid& dem);
