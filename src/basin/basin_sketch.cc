/*
 * Copies the marks that trace_basin left into a bitmap of the basin's bounding box and outlines
 * that, so it must run before clear_marks.
 */
#include "basin/basin_sketch.h"

#include <cstdint>

void sketch_basin(const flow_grid& flow, const basin_extent& basin, const std::vector<std::size_t>& path,
                  const ten_eighty_five& along, basin_sketch& sketch) {
  // The last column is included: columns 3 to 5 make 3.
  const std::size_t columns = basin.last_column + 1 - basin.first_column;
  const std::size_t rows = basin.last_row + 1 - basin.first_row;
  std::vector<std::uint8_t> cells(columns * rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t start = (basin.first_row + r) * flow.width + basin.first_column;
    for (std::size_t c = 0; c < columns; ++c) cells[r * columns + c] = in_basin(flow, start + c) ? 1 : 0;
  }
  sketch.drawn = true;
  // Places the outline on the grid; path and outlet are already whole-grid cell numbers.
  sketch.first_row = basin.first_row;
  sketch.first_column = basin.first_column;
  sketch.outline = cell_outline(cells, columns, rows);
  sketch.path = path;
  sketch.along = along;
  sketch.outlet = basin.outlet;
}
