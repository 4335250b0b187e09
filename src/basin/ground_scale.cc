#include "basin/ground_scale.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <geodesic.h>
#include <proj.h>

namespace {

constexpr double radians = std::numbers::pi / 180;

// The area on the ellipsoid between the equator and latitude `phi` (radians)
// over one radian of longitude, in units of b^2 (b the semi-minor axis).
double area_to_latitude(double phi, double e) {
  const double s = std::sin(phi);
  if (e == 0) return s;
  return s / (2 * (1 - e * e * s * s)) + std::atanh(e * s) / (2 * e);
}

// PROJ's objects for one run, released together.
struct proj_handles {
  PJ_CONTEXT* context = proj_context_create();
  PJ* system = nullptr;
  PJ* to_lonlat = nullptr;
  ~proj_handles() {
    if (to_lonlat != nullptr) proj_destroy(to_lonlat);
    if (system != nullptr) proj_destroy(system);
    proj_context_destroy(context);
  }
};

// A cell's ground measures by geodesics between its corners' and centres'
// longitudes and latitudes: its area and its steps east, south and
// south-east to the next cells' centres. False where PROJ cannot place a
// corner.
struct cell_ground {
  double area = 0, across = 0, down = 0, diagonal = 0;
  double lon = 0, lat = 0;  // its centre
};
bool ground_at(const proj_handles& proj, const geod_geodesic& ellipsoid, const grid_frame& frame, double column,
               double row, cell_ground& cell) {
  const auto place = [&](double c, double r, double& lon, double& lat) {
    const PJ_COORD at = proj_trans(proj.to_lonlat, PJ_FWD, proj_coord(frame.x_of(c), frame.y_of(r), 0, 0));
    lon = at.lp.lam;
    lat = at.lp.phi;
    return std::isfinite(lon) && std::isfinite(lat) && std::fabs(lat) <= 90;
  };
  double lats[4], lons[4];
  const double corner_columns[4] = {column, column + 1, column + 1, column};
  const double corner_rows[4] = {row, row, row + 1, row + 1};
  for (int i = 0; i < 4; ++i) {
    if (!place(corner_columns[i], corner_rows[i], lons[i], lats[i])) return false;
  }
  double east_lon, east_lat, south_lon, south_lat, corner_lon, corner_lat;
  if (!place(column + 0.5, row + 0.5, cell.lon, cell.lat) || !place(column + 1.5, row + 0.5, east_lon, east_lat) ||
      !place(column + 0.5, row + 1.5, south_lon, south_lat) ||
      !place(column + 1.5, row + 1.5, corner_lon, corner_lat)) {
    return false;
  }
  geod_polygonarea(&ellipsoid, lats, lons, 4, &cell.area, nullptr);
  cell.area = std::fabs(cell.area);
  geod_inverse(&ellipsoid, cell.lat, cell.lon, east_lat, east_lon, &cell.across, nullptr, nullptr);
  geod_inverse(&ellipsoid, cell.lat, cell.lon, south_lat, south_lon, &cell.down, nullptr, nullptr);
  geod_inverse(&ellipsoid, cell.lat, cell.lon, corner_lat, corner_lon, &cell.diagonal, nullptr, nullptr);
  return cell.area > 0;
}

}  // namespace

std::string utm_code(double lon, double lat) {
  int zone = static_cast<int>(std::floor((lon + 180) / 6)) + 1;
  zone = zone < 1 ? 1 : zone > 60 ? 60 : zone;
  return "EPSG:" + std::to_string((lat >= 0 ? 32600 : 32700) + zone);
}

std::string ellipsoid_rows(const grid_frame& frame, double semi_major, double inverse_flattening,
                           double degrees_per_unit, ground_rows& rows) {
  const double flattening = inverse_flattening > 0 ? 1 / inverse_flattening : 0;
  const double e = std::sqrt(flattening * (2 - flattening));
  const double b = semi_major * (1 - flattening);
  const double width = frame.dx * degrees_per_unit;  // degrees
  const auto latitude = [&](double row) { return frame.y_of(row) * degrees_per_unit; };
  if (std::fabs(latitude(0)) > 90 || std::fabs(latitude(static_cast<double>(frame.height))) > 90) {
    return "the raster reaches beyond latitude 90";
  }
  geod_geodesic ellipsoid;
  geod_init(&ellipsoid, semi_major, flattening);
  const auto distance = [&](double lat1, double lon2, double lat2) {
    double metres = 0;
    geod_inverse(&ellipsoid, lat1, 0, lat2, lon2, &metres, nullptr, nullptr);
    return metres;
  };
  const std::size_t height = frame.height;
  rows.area.resize(height);
  rows.across.resize(height);
  rows.down.resize(height);
  rows.diagonal.resize(height);
  for (std::size_t r = 0; r < height; ++r) {
    const double row = static_cast<double>(r);
    const double north = latitude(row) * radians, south = latitude(row + 1) * radians;
    rows.area[r] = b * b * width * radians * (area_to_latitude(north, e) - area_to_latitude(south, e));
    const double centre = latitude(row + 0.5);
    // The row below the last is not stepped to; its latitude is kept on the globe.
    const double below = std::max(-90.0, latitude(row + 1.5));
    rows.across[r] = distance(centre, width, centre);
    rows.down[r] = distance(centre, 0, below);
    rows.diagonal[r] = distance(centre, width, below);
  }
  return std::string();
}

std::string projection_rows(const grid_frame& frame, double semi_major, double inverse_flattening,
                            const std::string& path, ground_rows& rows) {
  proj_handles proj;
  proj.system = proj_create(proj.context, frame.wkt.c_str());
  PJ* geodetic = proj.system != nullptr ? proj_crs_get_geodetic_crs(proj.context, proj.system) : nullptr;
  if (geodetic != nullptr) {
    PJ* inverse = proj_create_crs_to_crs_from_pj(proj.context, proj.system, geodetic, nullptr, nullptr);
    proj_destroy(geodetic);
    if (inverse != nullptr) {
      proj.to_lonlat = proj_normalize_for_visualization(proj.context, inverse);
      proj_destroy(inverse);
    }
  }
  const std::string unplaced = "PROJ cannot place the raster's cells in longitude and latitude";
  if (proj.to_lonlat == nullptr) return unplaced;
  geod_geodesic ellipsoid;
  geod_init(&ellipsoid, semi_major, inverse_flattening > 0 ? 1 / inverse_flattening : 0);
  const double grid_area = frame.dx * frame.metres_per_unit * frame.dy * frame.metres_per_unit;
  const double last_column = static_cast<double>(frame.width) - 1;
  // A row's middle cell on the ground, and its areal scales (the grid's area
  // of a cell over the ground's) at the west end, the middle and the east end.
  const auto measure_row = [&](std::size_t r, cell_ground& centre, double(&scales)[3]) {
    const double row = static_cast<double>(r);
    cell_ground west_end, east_end;
    if (!ground_at(proj, ellipsoid, frame, 0, row, west_end) ||
        !ground_at(proj, ellipsoid, frame, std::floor(last_column / 2), row, centre) ||
        !ground_at(proj, ellipsoid, frame, last_column, row, east_end)) {
      return false;
    }
    scales[0] = grid_area / west_end.area;
    scales[1] = grid_area / centre.area;
    scales[2] = grid_area / east_end.area;
    return true;
  };
  // Five rows first: a projection's scale is farthest from 1 at the
  // raster's edges or (between a conic's standard parallels) its middle, so
  // that an undistorted raster costs 15 cells, not 3 a row.
  const std::size_t height = frame.height;
  bool distorted = false;
  for (std::size_t r : {std::size_t{0}, height / 4, height / 2, 3 * height / 4, height - 1}) {
    cell_ground centre;
    double scales[3];
    if (!measure_row(r, centre, scales)) return unplaced;
    for (double scale : scales) distorted = distorted || std::fabs(scale - 1) > 1e-3;
  }
  if (!distorted) return std::string();

  ground_rows found;
  found.area.resize(height);
  found.across.resize(height);
  found.down.resize(height);
  found.diagonal.resize(height);
  double worst_change = 0;
  cell_ground middle_cell;
  for (std::size_t r = 0; r < height; ++r) {
    cell_ground centre;
    double scales[3];
    if (!measure_row(r, centre, scales)) return unplaced;
    if (r == height / 2) middle_cell = centre;
    const auto [lowest, highest] = std::minmax({scales[0], scales[1], scales[2]});
    worst_change = std::max(worst_change, highest / lowest - 1);
    found.area[r] = centre.area;
    found.across[r] = centre.across;
    found.down[r] = centre.down;
    found.diagonal[r] = centre.diagonal;
  }
  if (worst_change > 1e-3) {
    std::string shown = std::to_string(std::round(worst_change * 1000) / 10);
    shown.erase(shown.find('.') + 2);
    return "the projection's areal scale changes by " + shown +
           " % along a row of the raster; reproject it, e.g. gdalwarp -t_srs " +
           utm_code(middle_cell.lon, middle_cell.lat) + " " + path + " projected.tif";
  }
  rows = std::move(found);
  return std::string();
}
