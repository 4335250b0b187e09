/*
 * Loads the elevation raster whole into memory, then measures precipitation and regions over one
 * basin at a time, in blocks of rows. read_elevations fills the grid_frame as well as the cells,
 * and the frame's corner, cell size and WKT are what later line other data up with those same
 * cells. precip_grid and region_layer must each be opened before mean or count is called, since
 * open keeps the GDAL handles those calls use again for every basin. Both pick their cells by
 * in_basin, so the basin must already be marked in the flow grid. Functions that return a reason
 * hold a gdal_errors while they work, so GDAL's own message can become that reason.
 */
#include "basin/gdal_sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "basin/ground_scale.h"
#include "basin/raster_checks.h"
#include "basin/z_units.h"
#include "numbers/number_format.h"

namespace {

// The most rows read, resampled or burnt at once: blocks of a basin's rows
// keep the memory of a large basin to a few rows of the grid.
constexpr std::size_t block_rows = 256;

// GDAL calls this for each message. Debug output and warnings fall below CE_Failure and are
// dropped, so a warning cannot replace the reason for a failure; a later failure does overwrite an
// earlier one. The user data is the last_ of the gdal_errors that installed the handler.
void keep_error(CPLErr level, CPLErrorNum, const char* message) {
  if (level < CE_Failure) return;
  auto* last = static_cast<std::string*>(CPLGetErrorHandlerUserData());
  if (last != nullptr) *last = message;
}

// The reason for a failure: GDAL's message, or `fallback` when it gave none.
std::string reason(gdal_errors& errors, const char* fallback) {
  std::string text = errors.take();
  return text.empty() ? std::string(fallback) : text;
}

// One block of the basin's rows: rows [first, first + count).
template <typename Visit>
void for_each_block(const basin_extent& basin, Visit visit) {
  // last_row is inclusive, hence the + 1 in the count. Rows 10 to 600 give blocks of 256 rows from
  // 10, 256 from 266, and min(256, 601 - 522) = 79 from 522.
  for (std::size_t first = basin.first_row; first <= basin.last_row; first += block_rows) {
    const std::size_t count = std::min(block_rows, basin.last_row + 1 - first);
    // A visit that returns false ends the walk. Nothing is passed back, so the caller keeps its
    // own flag to tell a failure from a finished walk.
    if (!visit(first, count)) return;
  }
}

// An in-memory raster over the basin's columns and `rows` rows from `first_row`, in the frame.
GDALDatasetH memory_raster(const grid_frame& frame, const basin_extent& basin, std::size_t first_row, std::size_t rows,
                           GDALDataType type) {
  GDALDriverH driver = GDALGetDriverByName("MEM");
  if (driver == nullptr) return nullptr;
  const std::size_t columns = basin.last_column + 1 - basin.first_column;
  GDALDatasetH raster = GDALCreate(driver, "", static_cast<int>(columns), static_cast<int>(rows), 1, type, nullptr);
  if (raster == nullptr) return nullptr;
  // The corner is moved to the block's first column and row, so that pixel (0, 0) here is cell
  // (first_row, first_column) of the elevation grid. The last term is negative because rows run
  // south while y grows north.
  double transform[6] = {frame.x_of(static_cast<double>(basin.first_column)), frame.dx, 0,
                         frame.y_of(static_cast<double>(first_row)),          0,        -frame.dy};
  GDALSetGeoTransform(raster, transform);
  // Rasterizing derives its transformation from this system and the layer's own, so polygons
  // stored in another coordinate system still land on the right cells.
  GDALSetProjection(raster, frame.wkt.c_str());
  return raster;
}

// The frame's horizontal unit and ground measures from its system (its
// transform and WKT already set): in longitude and latitude each row's on the
// ellipsoid; projected, the unit's metres and, where the projection's scale
// differs from 1, each row's corrected by it.
std::string ground_of(OGRSpatialReferenceH system, const std::string& path, grid_frame& frame) {
  OGRErr error = OGRERR_NONE;
  const double semi_major = OSRGetSemiMajor(system, &error);
  const double inverse_flattening = OSRGetInvFlattening(system, &error);
  const bool ellipsoid = error == OGRERR_NONE && semi_major > 0;
  if (OSRIsGeographic(system)) {
    double degrees_per_unit = OSRGetAngularUnits(system, nullptr) * 180 / std::numbers::pi;
    // OGR gives the unit in radians, and multiplying back by 180 / pi can miss 1 by a rounding
    // error. Taking it as exactly 1 keeps latitudes in degrees as the raster states them.
    if (std::fabs(degrees_per_unit - 1) < 1e-12) degrees_per_unit = 1;
    if (!ellipsoid || !(degrees_per_unit > 0)) return "the raster's coordinate system has no ellipsoid";
    frame.metres_per_unit = 1;
    // The rows' measures are already in metres, so metres_per_unit stays at a plain 1 in this
    // branch.
    return ellipsoid_rows(frame, semi_major, inverse_flattening, degrees_per_unit, frame.ground);
  }
  frame.metres_per_unit = OSRGetLinearUnits(system, nullptr);
  if (std::fabs(frame.metres_per_unit - us_survey_foot) < 1e-12) frame.metres_per_unit = us_survey_foot;
  // Written as a negated comparison so that a NaN is refused along with zero and negative units.
  if (!(frame.metres_per_unit > 0)) return "the raster's coordinate system has no linear unit";
  // A local system, or one without an ellipsoid: lengths as they stand.
  if (!OSRIsProjected(system) || !ellipsoid) return std::string();
  // projection_rows leaves frame.ground empty when the areal scales it samples are within 0.1 % of
  // 1. An empty ground with an empty reason therefore means that metres_per_unit alone gives the
  // lengths.
  return projection_rows(frame, semi_major, inverse_flattening, path, frame.ground);
}

}  // namespace

gdal_errors::gdal_errors() {
  GDALAllRegister();
  // The elevations are read once, whole, into the grid: GDAL's block cache
  // (5 percent of the machine's memory by default) would only hold a second
  // copy of them. The resampled precipitation and the burnt regions are read
  // a block of rows at a time. GDAL_CACHEMAX, when set, decides.
  if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) GDALSetCacheMax64(std::int64_t{16} << 20);
  // The handler keeps the address of last_, which is why the object cannot be copied. GDAL stacks
  // handlers per thread, so the object must be destroyed on the thread that made it, and nested
  // ones in reverse order.
  CPLPushErrorHandlerEx(keep_error, &last_);
}

gdal_errors::~gdal_errors() { CPLPopErrorHandler(); }

std::string gdal_errors::take() {
  std::string text;
  // The swap hands the text over and leaves last_ empty, so a second take returns nothing until
  // another failure arrives.
  text.swap(last_);
  CPLErrorReset();
  return text;
}

std::string read_elevations(const std::string& path, elevation_grid& grid, grid_frame& frame,
                            std::optional<std::uint64_t> memory_cap) {
  gdal_errors errors;
  GDALDatasetH raster =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr);
  if (raster == nullptr) {
    return reason(errors, "cannot open it as a raster");
  }
  // From here on every early return goes through fail, which closes the raster. The message is
  // taken by value, so text built from the raster's data stays valid after the close.
  const auto fail = [&](std::string message) {
    GDALClose(raster);
    return message;
  };
  if (GDALGetRasterCount(raster) < 1) return fail("the file has no raster band");
  double transform[6];
  if (GDALGetGeoTransform(raster, transform) != CE_None) return fail("the raster has no georeferencing");
  // Terms 2 and 4 are the rotation; terms 1 and 5 are the cell's width and its negative height.
  // The negated comparisons also refuse NaN. A 10 m north-up raster has 10, 0, 0 and -10 in terms
  // 1, 2, 4 and 5.
  if (transform[2] != 0 || transform[4] != 0 || !(transform[1] > 0) || !(transform[5] < 0)) {
    return fail("the raster is rotated or not north up; warp it first (gdalwarp IN OUT.tif)");
  }
  const OGRSpatialReferenceH system = GDALGetSpatialRef(raster);
  if (system == nullptr) return fail("the raster has no coordinate system");
  if (!OSRIsGeographic(system) && !OSRIsProjected(system) && !OSRIsLocal(system)) {
    return fail("the raster's coordinate system is neither projected nor in longitude and latitude");
  }
  // The order matters: ground_of reads the size, corner, cell and WKT that place_frame sets.
  // frame_problem runs before it on the bare frame and again once the ground measures are filled
  // in.
  place_frame(raster, transform, system, frame);
  if (std::string why = frame_problem(frame); !why.empty()) return fail(why);
  if (std::string why = ground_of(system, path, frame); !why.empty()) return fail(why);
  if (std::string why = frame_problem(frame); !why.empty()) return fail(why);
  // Cell numbers and accumulations are 32 bits wide. The product itself is formed in size_t from
  // two sizes that GDAL holds as int, so it does not wrap where size_t has 64 bits.
  if (frame.width * frame.height > most_cells) {
    return fail("the raster has " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                " cells, more than " + std::to_string(most_cells));
  }
  // Before a byte of it is read: a grid too large says so at once.
  if (std::string why = memory_problem(frame.width, frame.height, memory_cap, available_memory()); !why.empty()) {
    return fail(why);
  }

  GDALRasterBandH band = GDALGetRasterBand(raster, 1);
  const char* unit = GDALGetRasterUnitType(band);
  frame.z_unit = unit != nullptr ? unit : "";
  // Uses the unit exactly as the band declares it; a band with no unit type gives an empty name
  // here.
  frame.feet_per_z_unit = feet_per_unit_named(frame.z_unit);
  int has_nodata = 0;
  const double nodata = GDALGetRasterNoDataValue(band, &has_nodata);
  grid.width = frame.width;
  grid.height = frame.height;
  // In degrees the conditioning's steps are a middle row's on the ground.
  const bool degrees = OSRIsGeographic(system) != 0;
  grid.dx = degrees ? frame.ground.across[frame.height / 2] : frame.dx;
  // down[r] runs from row r to row r + 1, so the last row's entry leads off the grid and is
  // avoided where possible. Height 5 takes min(2, 3) = 2 and height 2 takes min(1, 0) = 0. For
  // height 1 the unsigned subtraction wraps to a huge number and min still gives 0.
  grid.dy = degrees ? frame.ground.down[std::min(frame.height / 2, frame.height - 2)] : frame.dy;
  grid.z.assign(frame.width * frame.height, 0.0f);
  // GDAL converts the band's own type to float while reading. The casts to int lose nothing, since
  // both sizes came from GDAL as int.
  if (GDALRasterIO(band, GF_Read, 0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height), grid.z.data(),
                   static_cast<int>(frame.width), static_cast<int>(frame.height), GDT_Float32, 0, 0) != CE_None) {
    // The reason is taken before fail closes the raster, so a message raised by the close cannot
    // replace it.
    return fail(reason(errors, "cannot read the raster"));
  }
  GDALClose(raster);
  // A nodata value that a float cannot hold stands for no cell at all.
  const bool float_nodata = has_nodata != 0 && std::fabs(nodata) <= std::numeric_limits<float>::max();
  // The nodata value is rounded to float just as the cells were, so the equality below can hold. A
  // nodata of -9999.9 has no exact float, and comparing the double with the cells would match none
  // of them.
  const float missing = float_nodata ? static_cast<float>(nodata) : 0.0f;
  for (float& z : grid.z) {
    // Infinite elevations become no data as well, which leaves NaN as the single mark for a
    // missing cell.
    if ((float_nodata && z == missing) || std::isinf(z)) z = std::numeric_limits<float>::quiet_NaN();
  }
  return std::string();
}

void place_frame(void* raster, const double (&transform)[6], const void* system, grid_frame& frame) {
  frame.width = static_cast<std::size_t>(GDALGetRasterXSize(static_cast<GDALDatasetH>(raster)));
  frame.height = static_cast<std::size_t>(GDALGetRasterYSize(static_cast<GDALDatasetH>(raster)));
  frame.x0 = transform[0];
  frame.y0 = transform[3];
  frame.dx = transform[1];
  // GDAL's row step is negative on a north-up raster, while the frame keeps dy positive and
  // subtracts it in y_of.
  frame.dy = -transform[5];
  char* wkt = nullptr;
  OSRExportToWkt(static_cast<OGRSpatialReferenceH>(const_cast<void*>(system)), &wkt);
  frame.wkt = wkt != nullptr ? wkt : "";
  // OSRExportToWkt allocates the text for the caller, so it is copied into the frame and then
  // freed with GDAL's own function.
  CPLFree(wkt);
}

// Holds no gdal_errors of its own: a caller that wants the message of a failure must have one
// alive, as from_lonlat and lonlat_bounds do.
void* lonlat_transformation(const grid_frame& frame, bool to_lonlat) {
  OGRSpatialReferenceH lonlat = OSRNewSpatialReference(nullptr);
  OGRSpatialReferenceH raster = OSRNewSpatialReference(frame.wkt.c_str());
  OSRSetWellKnownGeogCS(lonlat, "WGS84");
  // Without this, a system whose authority lists latitude first would take and return its
  // coordinates swapped. It has to be set before the transformation is created.
  OSRSetAxisMappingStrategy(lonlat, OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(raster, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH transform =
      to_lonlat ? OCTNewCoordinateTransformation(raster, lonlat) : OCTNewCoordinateTransformation(lonlat, raster);
  // The transformation keeps its own copies of both systems, so they can be released here whether
  // or not it was made.
  OSRDestroySpatialReference(lonlat);
  OSRDestroySpatialReference(raster);
  return transform;
}

std::string from_lonlat(const grid_frame& frame, double lon, double lat, double& x, double& y) {
  gdal_errors errors;
  auto transform = static_cast<OGRCoordinateTransformationH>(lonlat_transformation(frame, false));
  bool done = false;
  if (transform != nullptr) {
    // OCTTransform works in place, so x and y carry the input in and the result out. After a
    // failure they may hold the longitude and latitude or a partial result, and must not be used.
    x = lon;
    y = lat;
    // A point that cannot be projected can come back as infinity, so the coordinates are checked
    // as well as the return value.
    done = OCTTransform(transform, 1, &x, &y, nullptr) != 0 && std::isfinite(x) && std::isfinite(y);
    OCTDestroyCoordinateTransformation(transform);
  }
  if (!done) return reason(errors, "the point cannot be transformed to the raster's coordinates");
  return std::string();
}

std::string lonlat_bounds(const grid_frame& frame, double& west, double& south, double& east, double& north) {
  gdal_errors errors;
  auto transform = static_cast<OGRCoordinateTransformationH>(lonlat_transformation(frame, true));
  bool done = false;
  if (transform != nullptr) {
    const double x_end = frame.x_of(static_cast<double>(frame.width));
    const double y_end = frame.y_of(static_cast<double>(frame.height));
    // Rows run south, so y_end lies below y0, and min and max put the edges in the order the call
    // expects. The 21 extra points on each edge matter because a straight edge can curve in
    // longitude and latitude and reach beyond its corners. For an extent across the antimeridian,
    // west can come back greater than east.
    done =
        OCTTransformBounds(transform, std::min(frame.x0, x_end), std::min(frame.y0, y_end), std::max(frame.x0, x_end),
                           std::max(frame.y0, y_end), &west, &south, &east, &north, 21) != 0;
    OCTDestroyCoordinateTransformation(transform);
  }
  if (!done) return reason(errors, "the raster's extent cannot be transformed to longitude and latitude");
  return std::string();
}

precip_grid::~precip_grid() {
  // The warped VRT reads from the source, so it is closed first. After a failed open one or both
  // handles may be null.
  if (warped_ != nullptr) GDALClose(warped_);
  if (source_ != nullptr) GDALClose(source_);
}

std::string precip_grid::open(const std::string& path, const grid_frame& frame) {
  gdal_errors errors;
  // The source stays open after this function returns, because the VRT made below reads it only
  // when mean asks for cells.
  source_ =
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr);
  if (source_ == nullptr) {
    return reason(errors, "cannot open it as a raster");
  }
  if (GDALGetSpatialRef(source_) == nullptr) {
    return "the raster has no coordinate system";
  }
  // Seventeen digits: the corners read back as the same doubles.
  constexpr number_format corner_format = significant_format(17);
  const std::string west = number_text(frame.x0, corner_format);
  const std::string east = number_text(frame.x_of(static_cast<double>(frame.width)), corner_format);
  const std::string north = number_text(frame.y0, corner_format);
  const std::string south = number_text(frame.y_of(static_cast<double>(frame.height)), corner_format);
  const std::string columns = std::to_string(frame.width);
  const std::string rows = std::to_string(frame.height);
  // -te takes west, south, east, north in the frame's system. Together with -ts it makes cell
  // (row, column) of the result the same cell as in the elevation grid, which mean relies on. The
  // nan nodata is how mean recognises a cell without precipitation. The list must end with a null
  // pointer.
  const char* words[] = {"-of",
                         "VRT",
                         "-t_srs",
                         frame.wkt.c_str(),
                         "-te",
                         west.c_str(),
                         south.c_str(),
                         east.c_str(),
                         north.c_str(),
                         "-ts",
                         columns.c_str(),
                         rows.c_str(),
                         "-r",
                         "bilinear",
                         "-ot",
                         "Float32",
                         "-dstnodata",
                         "nan",
                         "-q",
                         nullptr};
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(words), nullptr);
  if (options == nullptr) {
    return reason(errors, "cannot resample it");
  }
  int usage_error = 0;
  GDALDatasetH sources[] = {source_};
  // The empty name fits a VRT kept in memory, with no file written. Little is computed here: the
  // resampling happens when a block is read.
  warped_ = GDALWarp("", nullptr, 1, sources, options, &usage_error);
  GDALWarpAppOptionsFree(options);
  if (warped_ == nullptr) {
    return reason(errors, "cannot resample it to the elevation grid");
  }
  return std::string();
}

// Adds up the marked cells block by block in one pass. Cells of 800, 900 and NaN give a mean of
// 850 with missing at 1. If a read fails, mean is left as it was and missing may hold a partial
// count.
std::string precip_grid::mean(const flow_grid& flow, const basin_extent& basin, double& mean, std::uint64_t& missing) {
  gdal_errors errors;
  GDALRasterBandH band = GDALGetRasterBand(warped_, 1);
  const std::size_t columns = basin.last_column + 1 - basin.first_column;
  double sum = 0;
  std::uint64_t counted = 0;
  missing = 0;
  bool read = true;
  for_each_block(basin, [&](std::size_t first, std::size_t count) {
    // block_ is a member so that its memory is reused between blocks and basins.
    block_.resize(columns * count);
    if (GDALRasterIO(band, GF_Read, static_cast<int>(basin.first_column), static_cast<int>(first),
                     static_cast<int>(columns), static_cast<int>(count), block_.data(), static_cast<int>(columns),
                     static_cast<int>(count), GDT_Float32, 0, 0) != CE_None) {
      read = false;
      return false;
    }
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t c = 0; c < columns; ++c) {
        // The flow grid is indexed over the whole raster and block_ only over the basin's columns.
        // With a grid 1000 wide, first_column 200, 300 basin columns and first 266, r = 3 and c =
        // 5 mean cell 269 * 1000 + 205 = 269205 there and 3 * 300 + 5 = 905 here.
        if (!in_basin(flow, (first + r) * flow.width + basin.first_column + c)) continue;
        const float value = block_[r * columns + c];
        if (std::isnan(value)) {
          ++missing;
        } else {
          sum += value;
          ++counted;
        }
      }
    }
    return true;
  });
  if (!read) {
    return reason(errors, "cannot read the raster");
  }
  // With no cell counted the mean is NaN and the call still succeeds, so a caller has to check for
  // it.
  mean = counted > 0 ? sum / static_cast<double>(counted) : std::numeric_limits<double>::quiet_NaN();
  return std::string();
}

region_layer::~region_layer() {
  if (source_ != nullptr) GDALClose(source_);
}

std::string region_layer::open(const std::string& path, const std::string& field) {
  gdal_errors errors;
  field_ = field;
  source_ =
      GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr);
  if (source_ == nullptr) {
    return reason(errors, "cannot open it as a layer of polygons");
  }
  if (GDALDatasetGetLayerCount(source_) < 1) {
    return "the file has no layer";
  }
  // The layer belongs to source_: it is valid while the dataset is open and is not released on its
  // own.
  layer_ = GDALDatasetGetLayer(source_, 0);
  const int index = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer_), field.c_str());
  if (index < 0) {
    return "the layer has no field " + field;
  }
  // Every polygon must name a region the equations know.
  OGR_L_ResetReading(layer_);
  while (OGRFeatureH feature = OGR_L_GetNextFeature(layer_)) {
    // Text fields are converted, so "2" passes as 2. An unset field reads as 0 and is refused, as
    // is a fraction such as 1.5.
    const double region = OGR_F_GetFieldAsDouble(feature, index);
    if (region != 1 && region != 2 && region != 3) {
      // The text is built before the feature is destroyed, since the field's string belongs to the
      // feature.
      std::string why = "feature " + std::to_string(OGR_F_GetFID(feature)) + " has " + field + " \"" +
                        OGR_F_GetFieldAsString(feature, index) + "\": the regions are 1, 2 and 3";
      OGR_F_Destroy(feature);
      return why;
    }
    OGR_F_Destroy(feature);
  }
  OGR_L_ResetReading(layer_);
  return std::string();
}

// Burns the layer twice onto a small raster for each block: the region numbers into band 1 and the
// number of polygons into band 2. Both are then tallied over the marked cells. After a failure the
// counts may cover only the blocks before it.
std::string region_layer::count(const flow_grid& flow, const basin_extent& basin, const grid_frame& frame,
                                std::array<std::uint64_t, 3>& counts, std::uint64_t& overlapping) {
  gdal_errors errors;
  counts = {};
  overlapping = 0;
  const std::size_t columns = basin.last_column + 1 - basin.first_column;
  const std::string attribute = "ATTRIBUTE=" + field_;
  const char* by_field[] = {attribute.c_str(), nullptr};
  // Band 2 counts the polygons that hold each cell: more than one is an overlap.
  const char* adding[] = {"MERGE_ALG=ADD", nullptr};
  bool burnt = true;
  for_each_block(basin, [&](std::size_t first, std::size_t count) {
    // A new in-memory raster starts at zero, so a cell outside all polygons reads 0 in both bands.
    GDALDatasetH raster = memory_raster(frame, basin, first, count, GDT_Byte);
    if (raster != nullptr && GDALAddBand(raster, GDT_Byte, nullptr) != CE_None) {
      GDALClose(raster);
      raster = nullptr;
    }
    int region_band = 1, count_band = 2;
    double one = 1;
    OGRLayerH layers[] = {layer_};
    // Holds band 1 followed by band 2. With 4 columns and 3 rows it has 24 bytes, and for r = 1, c
    // = 2 the region is at 1 * 4 + 2 = 6 and the polygon count at (3 + 1) * 4 + 2 = 18.
    block_.resize(2 * columns * count);
    const auto read = [&](int band, std::uint8_t* into) {
      return GDALRasterIO(GDALGetRasterBand(raster, band), GF_Read, 0, 0, static_cast<int>(columns),
                          static_cast<int>(count), into, static_cast<int>(columns), static_cast<int>(count), GDT_Byte,
                          0, 0) == CE_None;
    };
    // The chain stops at its first failure, so a null raster is never burnt or read. The first
    // burn takes its value from the field, and a later polygon overwrites an earlier one; the
    // second adds 1 for each polygon.
    burnt = raster != nullptr &&
            GDALRasterizeLayers(raster, 1, &region_band, 1, layers, nullptr, nullptr, nullptr,
                                const_cast<char**>(by_field), nullptr, nullptr) == CE_None &&
            GDALRasterizeLayers(raster, 1, &count_band, 1, layers, nullptr, nullptr, &one, const_cast<char**>(adding),
                                nullptr, nullptr) == CE_None &&
            read(1, block_.data()) && read(2, block_.data() + columns * count);
    if (raster != nullptr) GDALClose(raster);
    if (!burnt) return false;
    for (std::size_t r = 0; r < count; ++r) {
      for (std::size_t c = 0; c < columns; ++c) {
        if (!in_basin(flow, (first + r) * flow.width + basin.first_column + c)) continue;
        const std::uint8_t region = block_[r * columns + c];
        // A cell with region 0 lies in no polygon and is not counted, so the three counts can add
        // up to less than the basin's cells.
        if (region >= 1 && region <= 3) ++counts[region - 1];
        // A cell counts once here however many polygons cover it, and it has also been counted
        // above in the region drawn last.
        if (block_[(count + r) * columns + c] > 1) ++overlapping;
      }
    }
    return true;
  });
  if (!burnt) return reason(errors, "cannot burn the regions onto the elevation grid");
  return std::string();
}
