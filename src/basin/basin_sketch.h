#pragma once
#include <cstddef>
#include <vector>

#include "basin/basin_outline.h"
#include "basin/basin_trace.h"
#include "basin/flow_grid.h"

// What a map draws of an estimated basin, taken while its cells are marked:
// its outline (cell corners counted from the basin's first row and column),
// its longest flow path (cells, source to outlet) with the 10 and 85
// percent points (cell units), and its outlet cell.
struct basin_sketch {
  bool drawn = false;
  std::size_t first_row = 0, first_column = 0;
  std::vector<outline_polygon> outline;
  std::vector<std::size_t> path;
  ten_eighty_five along;
  std::size_t outlet = 0;
};

// The sketch of the marked basin `basin` with its path and points.
void sketch_basin(const flow_grid& flow, const basin_extent& basin, const std::vector<std::size_t>& path,
                  const ten_eighty_five& along, basin_sketch& sketch);
