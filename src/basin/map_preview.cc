/*
 * Opens a raster with GDAL, checks that it is north-up in a known system, and picks the power of
 * two by which to shrink it. The frame is placed first, because the factor, the preview's size and
 * the ground size are computed from it. Cells are read last, and only when the factor is above 1.
 */
#include "basin/map_preview.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <limits>

#include "basin/gdal_sources.h"

namespace {

// A cell's ground size in metres, roughly: the unit's length, or for
// degrees the length of one at the raster's middle latitude.
void ground_size(OGRSpatialReferenceH system, raster_preview& preview) {
  const grid_frame& frame = preview.frame;
  if (OSRIsGeographic(system) != 0) {
    constexpr double metres_per_degree = 111320;
    // The middle row's latitude in radians; a degree of longitude shrinks with its cosine, so at
    // 60 degrees a cell is half as wide in metres as it is high.
    const double middle = frame.y_of(static_cast<double>(frame.height) / 2) * std::acos(-1.0) / 180;
    preview.dx_metres = frame.dx * metres_per_degree * std::cos(middle);
    preview.dy_metres = frame.dy * metres_per_degree;
    return;
  }
  const double unit = OSRGetLinearUnits(system, nullptr);
  preview.dx_metres = frame.dx * (unit > 0 ? unit : 1);
  preview.dy_metres = frame.dy * (unit > 0 ? unit : 1);
}

std::string read_cells(GDALDatasetH raster, raster_preview& preview) {
  GDALRasterBandH band = GDALGetRasterBand(raster, 1);
  int has_nodata = 0;
  const double nodata = GDALGetRasterNoDataValue(band, &has_nodata);
  preview.z.assign(preview.width * preview.height, 0.0f);
  if (GDALRasterIO(band, GF_Read, 0, 0, static_cast<int>(preview.frame.width), static_cast<int>(preview.frame.height),
                   preview.z.data(), static_cast<int>(preview.width), static_cast<int>(preview.height), GDT_Float32, 0,
                   0) != CE_None) {
    return "cannot read the raster";
  }
  // A nodata value beyond float's range, or NaN, cannot be matched against the float cells, so no
  // comparison is made for it. Infinite cells become NaN below, and NaN cells stay as they are.
  const bool float_nodata = has_nodata != 0 && std::fabs(nodata) <= std::numeric_limits<float>::max();
  const float missing = float_nodata ? static_cast<float>(nodata) : 0.0f;
  for (float& z : preview.z) {
    if ((float_nodata && z == missing) || std::isinf(z)) z = std::numeric_limits<float>::quiet_NaN();
  }
  return {};
}

}  // namespace

std::string read_preview(const std::string& path, std::size_t most_side, raster_preview& preview) {
  gdal_errors errors;
  GDALDatasetH raster =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr);
  if (raster == nullptr) return "cannot open it as a raster";
  double transform[6];
  const OGRSpatialReferenceH system = GDALGetSpatialRef(raster);
  std::string why;
  if (GDALGetRasterCount(raster) < 1 || GDALGetGeoTransform(raster, transform) != CE_None || system == nullptr ||
      transform[2] != 0 || transform[4] != 0 || !(transform[1] > 0) || !(transform[5] < 0)) {
    why = "not a north-up raster in a coordinate system";
  } else {
    grid_frame& frame = preview.frame;
    place_frame(raster, transform, system, frame);
    // Sizes are rounded up so that a partial last cell still counts: 5,001 columns with most_side
    // 2048 give factor 4 and 1,251 columns.
    preview.factor = 1;
    while (frame.width > most_side * preview.factor || frame.height > most_side * preview.factor) preview.factor *= 2;
    preview.width = (frame.width + preview.factor - 1) / preview.factor;
    preview.height = (frame.height + preview.factor - 1) / preview.factor;
    ground_size(system, preview);
    if (preview.factor > 1) why = read_cells(raster, preview);
  }
  // Reached by refused rasters too, so the handle is closed on both paths once it has opened.
  GDALClose(raster);
  return why;
}
