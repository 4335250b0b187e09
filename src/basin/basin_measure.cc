#include "basin/basin_measure.h"

#include <algorithm>
#include <cmath>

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
  const double reach = settings.snap ? *settings.snap : 2 * std::max(frame.dx, frame.dy);
  const std::size_t outlet = snap_outlet(flow, row_at, column_at, reach);
  const double outlet_row = static_cast<double>(outlet / frame.width) + 0.5;
  const double outlet_column = static_cast<double>(outlet % frame.width) + 0.5;
  figures.outlet_x = frame.x_of(outlet_column);
  figures.outlet_y = frame.y_of(outlet_row);
  figures.snap_distance = std::hypot(figures.outlet_x - x, figures.outlet_y - y);

  figures.basin = trace_basin(flow, outlet);
  if (figures.basin.cells < 2) {
    figures.refusal = basin_refusal::no_path;
    return figures;
  }
  figures.path = flow_path(flow, figures.basin);
  figures.along = measure_path(flow, z, figures.path);
  const double metres = frame.metres_per_unit;
  const double miles = figures.along.length * metres / metres_per_mile;
  const double square_miles = static_cast<double>(figures.basin.cells) * (frame.dx * metres) * (frame.dy * metres) /
                              (metres_per_mile * metres_per_mile);
  const double feet_per_mile = (figures.along.z85 - figures.along.z10) * settings.feet_per_z / (0.75 * miles);
  figures.path_miles = miles;
  figures.area = static_cast<float>(square_miles);
  figures.slope = static_cast<float>(feet_per_mile);
  return figures;
}
