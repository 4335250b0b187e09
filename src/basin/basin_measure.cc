#include "basin/basin_measure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The basin's area in square metres: its marked cells counted row by row,
// each row's count times its cells' area.
double ground_area(const flow_grid& flow, const basin_extent& basin, const ground_rows& ground) {
  double area = 0;
  for (std::size_t row = basin.first_row; row <= basin.last_row; ++row) {
    std::uint64_t cells = 0;
    for (std::size_t column = basin.first_column; column <= basin.last_column; ++column) {
      if (in_basin(flow, row * flow.width + column)) ++cells;
    }
    area += static_cast<double>(cells) * ground.area[row];
  }
  return area;
}

}  // namespace

basin_figures measure_basin(flow_grid& flow, const std::vector<float>& z, const grid_frame& frame, double x, double y,
                            const measure_settings& settings) {
  basin_figures figures;
  const double column_at = frame.column_of(x);
  const double row_at = frame.row_of(y);
  if (!(column_at >= 0 && row_at >= 0 && column_at < static_cast<double>(frame.width) &&
        row_at < static_cast<double>(frame.height))) {
    figures.refusal = basin_refusal::outside;
    return figures;
  }
  const std::size_t own = static_cast<std::size_t>(row_at) * frame.width + static_cast<std::size_t>(column_at);
  if (!flow.has_data(own)) {
    figures.refusal = basin_refusal::no_data;
    return figures;
  }
  figures.point_cells = flow.accumulation[own];
  // The snap is measured in the flow grid's unit: the raster's, or metres
  // where the raster is in degrees (flow.dx then a cell's width in metres).
  const double reach = settings.snap ? *settings.snap : 2 * std::max(flow.dx, flow.dy);
  const std::size_t outlet = snap_outlet(flow, row_at, column_at, reach);
  const double outlet_row = static_cast<double>(outlet / frame.width) + 0.5;
  const double outlet_column = static_cast<double>(outlet % frame.width) + 0.5;
  figures.outlet_x = frame.x_of(outlet_column);
  figures.outlet_y = frame.y_of(outlet_row);
  figures.snap_distance =
      std::hypot((figures.outlet_x - x) * (flow.dx / frame.dx), (figures.outlet_y - y) * (flow.dy / frame.dy));

  figures.basin = trace_basin(flow, outlet);
  if (figures.basin.cells < 2) {
    figures.refusal = basin_refusal::no_path;
    return figures;
  }
  figures.cut_off = cut_off_cells(flow, z, figures.basin);
  figures.path = flow_path(flow, figures.basin);
  figures.along = measure_path(flow, z, figures.path, &frame.ground);
  const double metres = frame.ground.empty() ? frame.metres_per_unit : 1.0;
  const double miles = figures.along.length * metres / metres_per_mile;
  const double square_miles =
      frame.ground.empty() ? static_cast<double>(figures.basin.cells) * (frame.dx * metres) * (frame.dy * metres) /
                                 (metres_per_mile * metres_per_mile)
                           : ground_area(flow, figures.basin, frame.ground) / (metres_per_mile * metres_per_mile);
  const double feet_per_mile = (figures.along.z85 - figures.along.z10) * settings.feet_per_z / (0.75 * miles);
  figures.path_miles = miles;
  // Beyond a float's range the area is infinite (and refused below).
  figures.area = square_miles <= std::numeric_limits<float>::max() ? static_cast<float>(square_miles)
                                                                   : std::numeric_limits<float>::infinity();
  figures.slope = std::fabs(feet_per_mile) <= std::numeric_limits<float>::max()
                      ? static_cast<float>(feet_per_mile)
                      : std::numeric_limits<float>::infinity();
  // A fall of nothing, or of less than the smallest normal float, is no
  // slope to estimate on (a flat's filled cells are level).
  if (!(figures.along.z85 > figures.along.z10) || figures.slope < std::numeric_limits<float>::min()) {
    figures.refusal = basin_refusal::flat;
  } else if (!std::isnormal(figures.area) || !std::isnormal(figures.slope) || !std::isfinite(figures.path_miles)) {
    figures.refusal = basin_refusal::unmeasurable;
  }
  return figures;
}
