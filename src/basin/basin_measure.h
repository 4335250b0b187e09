#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "basin/basin_trace.h"
#include "basin/flow_grid.h"
#include "basin/grid_frame.h"

// The figures of the basin above one point of a conditioned grid, as the
// basin command's row shows them and the estimate takes them: the outlet
// the point snaps to, the basin's cells and area, its longest flow path and
// the path's 10-85 slope. No file and no text: the grid, its frame and the
// point in, numbers out.

struct measure_settings {
  // How far the point may move to its outlet, in the flow grid's unit (the
  // horizontal unit, or metres where the frame is in degrees); none: two
  // cells (the larger side).
  std::optional<double> snap;
  // Feet in one unit of the elevations: 1 / 0.3048 for metres, 1 for feet.
  double feet_per_z = 1 / international_foot;
};

// Why a point has no basin to estimate.
enum class basin_refusal {
  none,
  outside,       // the point is outside the raster
  no_data,       // its cell has no data
  no_path,       // the outlet drains no other cell: no flow path to measure
  flat,          // the path does not fall from its 85 to its 10 percent point (or by less than a float holds)
  unmeasurable,  // the area or the slope is not a finite, normal 32-bit number
};

struct basin_figures {
  basin_refusal refusal = basin_refusal::none;
  // Known unless the point is outside or on a cell without data: the
  // outlet's centre, how far the point moved to it (in the snap's unit),
  // and the basin's extent (cells 0 until then).
  double outlet_x = 0, outlet_y = 0;
  double snap_distance = 0;
  // The accumulation of the point's own cell (cells draining through it).
  std::uint32_t point_cells = 0;
  basin_extent basin;
  // Known when the point is not refused (and for a flat or unmeasurable
  // basin): the longest flow path (cells from
  // its source to the outlet) with its 10 and 85 percent points in grid
  // units, its length in miles, and area (square miles) and 10-85 slope
  // (feet per mile) as the 32-bit values the estimate takes.
  std::vector<std::size_t> path;
  ten_eighty_five along;
  double path_miles = 0;
  float area = 0;
  float slope = 0;
  // Known when the point is not refused: how many cells of the raster's
  // edge or next to nodata let water into the basin (cut_off_cells), 0
  // for a basin whole on the raster.
  std::uint64_t cut_off = 0;
};

// Measures the basin of the point (x, y), in the frame's coordinates, on
// `flow` (conditioned from the elevations `z`, filled). The basin's cells
// are left marked (in_basin) for what is summed over them afterwards (the
// precipitation, the regions, the outline): marked_basin clears them.
// Where the frame has ground rows, the area is each row's count of the
// basin's cells times its cells' area and the path's steps each their row's
// length; otherwise a cell is dx by dy and a step dx, dy or the diagonal,
// in the frame's metres a unit.
//   plane of 7 x 10 cells of 1 km falling 10 m a row to the south,
//   point on a cell of the lowest row
//     -> cells 9 (its column but the north edge's cell, an outlet of its own),
//        area 9 km^2 = 3.4749 square miles, path 8 km = 4.971 miles,
//        slope 10 m a km = 52.8 feet per mile
basin_figures measure_basin(flow_grid& flow, const std::vector<float>& z, const grid_frame& frame, double x, double y,
                            const measure_settings& settings);

// The marks of a measured basin, cleared when this goes, whatever happens
// in between.
class marked_basin {
 public:
  marked_basin(flow_grid& flow, const basin_figures& figures) : flow_(flow), figures_(figures) {}
  ~marked_basin() {
    if (figures_.basin.cells > 0) clear_marks(flow_, figures_.basin);
  }
  marked_basin(const marked_basin&) = delete;
  marked_basin& operator=(const marked_basin&) = delete;

 private:
  flow_grid& flow_;
  const basin_figures& figures_;
};
