/*
 * Writes vector layers through GDAL's C API, as a GeoPackage or as GeoJSON. The calls depend on
 * their order: create() makes the dataset and sets the format flags, add_layer() returns the
 * handle that write() needs, begin() follows the layers, and close() commits and writes out. A
 * coordinate transformation exists only for GeoJSON without keep_crs, and its presence is what
 * makes write() reproject. Where a method returns a string, an empty one means success.
 */
#include "basin/vector_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "basin/gdal_sources.h"

namespace {

// Falls back to a fixed text when GDAL left no message, since an empty string would read as
// success to the caller.
std::string reason(gdal_errors& errors, const char* fallback) {
  std::string text = errors.take();
  return text.empty() ? std::string(fallback) : text;
}

OGRFieldType type_of(field_kind kind) {
  switch (kind) {
    case field_kind::whole: return OFTInteger64;
    case field_kind::real: return OFTReal;
    case field_kind::text: break;
  }
  return OFTString;
}

}  // namespace

// Releases what is still open: close() nulls dataset_ once it has closed it, while the
// transformation is released only here.
vector_file::~vector_file() {
  if (to_file_ != nullptr) OCTDestroyCoordinateTransformation(to_file_);
  if (dataset_ != nullptr) GDALClose(dataset_);
}

std::string vector_file::create(const std::string& path, const grid_frame& frame, bool geojson, bool keep_crs) {
  gdal_errors errors;
  geojson_ = geojson;
  keep_crs_ = keep_crs;
  GDALDriverH driver = GDALGetDriverByName(geojson_ ? "GeoJSON" : "GPKG");
  if (driver == nullptr) return geojson_ ? "GDAL has no GeoJSON driver" : "GDAL has no GeoPackage driver";
  // The drivers neither replace a file nor say plainly why they cannot make
  // one: the file is made here first, then removed for the driver to create.
  // GDAL's memory files (the map's answers, basin/map_sites.h) need no trial.
  if (!path.starts_with("/vsimem/")) {
    // O_TRUNC empties a file already at this path, so its contents are gone even if the driver
    // fails later.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::string("cannot create: ") + std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
  }
  // No size, no bands and no pixel type: a dataset for vector layers only.
  dataset_ = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset_ == nullptr) return reason(errors, "cannot create the file");
  if (geojson_ && !keep_crs_) {
    to_file_ = lonlat_transformation(frame, true);
    if (to_file_ == nullptr) return reason(errors, "cannot transform to longitude and latitude");
  }
  return std::string();
}

void* vector_file::add_layer(const grid_frame& frame, const char* name, int type,
                             const std::vector<basin_field>& fields) {
  OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
  if (geojson_ && !keep_crs_) {
    OSRSetWellKnownGeogCS(system, "WGS84");
    // Keeps x as longitude and y as latitude; GDAL 3 may otherwise follow the authority's
    // latitude-first order.
    OSRSetAxisMappingStrategy(system, OAMS_TRADITIONAL_GIS_ORDER);
  } else {
    OSRSetFromUserInput(system, frame.wkt.c_str());
  }
  const char* geojson_options[] = {keep_crs_ ? "RFC7946=NO" : "RFC7946=YES", "WRITE_NAME=NO", nullptr};
  OGRLayerH layer = GDALDatasetCreateLayer(dataset_, name, system, static_cast<OGRwkbGeometryType>(type),
                                           geojson_ ? const_cast<char**>(geojson_options) : nullptr);
  // Released before the null check, so a failed layer does not leak it.
  OSRDestroySpatialReference(system);
  if (layer == nullptr) return nullptr;
  for (const basin_field& field : fields) {
    OGRFieldDefnH definition = OGR_Fld_Create(field.name.c_str(), type_of(field.kind));
    // Creation order gives the field indexes that write() uses.
    const OGRErr made = OGR_L_CreateField(layer, definition, TRUE);
    OGR_Fld_Destroy(definition);
    if (made != OGRERR_NONE) return nullptr;
  }
  return layer;
}

// Stays false when the driver refuses a transaction, and close() then skips the commit.
void vector_file::begin() { transaction_ = !geojson_ && GDALDatasetStartTransaction(dataset_, FALSE) == OGRERR_NONE; }

bool vector_file::write(void* layer, void* geometry, std::span<const char* const> leading,
                        std::span<const std::string_view> values, int first) {
  OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
  for (std::size_t i = 0; i < leading.size(); ++i) OGR_F_SetFieldString(feature, static_cast<int>(i), leading[i]);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int index = first + static_cast<int>(i);
    if (values[i].empty()) {
      OGR_F_SetFieldNull(feature, index);
      continue;
    }
    // OGR wants a terminated C string, which a string_view does not promise.
    const std::string text(values[i]);
    OGR_F_SetFieldString(feature, index, text.c_str());
  }
  // Transforms in place, so the caller's geometry itself changes.
  bool made = to_file_ == nullptr || geometry == nullptr || OGR_G_Transform(geometry, to_file_) == OGRERR_NONE;
  // The feature takes ownership even after a failed transform, so OGR_F_Destroy frees the geometry
  // on both outcomes.
  if (geometry != nullptr) OGR_F_SetGeometryDirectly(feature, geometry);
  made = made && OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
  OGR_F_Destroy(feature);
  return made;
}

std::string vector_file::close() {
  gdal_errors errors;
  if (dataset_ == nullptr) return std::string();
  if (transaction_ && GDALDatasetCommitTransaction(dataset_) != OGRERR_NONE) {
    return reason(errors, "cannot write the file");
  }
  GDALClose(dataset_);
  // Keeps the destructor from closing the dataset again, and makes a second close() return empty.
  dataset_ = nullptr;
  return errors.take();
}
