#include "basin/basin_layers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "basin/basin_outline.h"
#include "basin/gdal_sources.h"

namespace {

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

// A layer with the fields given; null when OGR cannot make it.
OGRLayerH make_layer(GDALDatasetH dataset, const char* name, OGRSpatialReferenceH system, OGRwkbGeometryType type,
                     const std::vector<basin_field>& fields, char** options) {
  OGRLayerH layer = GDALDatasetCreateLayer(dataset, name, system, type, options);
  if (layer == nullptr) return nullptr;
  for (const basin_field& field : fields) {
    OGRFieldDefnH definition = OGR_Fld_Create(field.name.c_str(), type_of(field.kind));
    const OGRErr made = OGR_L_CreateField(layer, definition, TRUE);
    OGR_Fld_Destroy(definition);
    if (made != OGRERR_NONE) return nullptr;
  }
  return layer;
}

// The basin's cells as polygons in the frame's coordinates.
OGRGeometryH outline_of(const flow_grid& flow, const basin_extent& basin, const grid_frame& frame) {
  const std::size_t columns = basin.last_column + 1 - basin.first_column;
  const std::size_t rows = basin.last_row + 1 - basin.first_row;
  std::vector<std::uint8_t> cells(columns * rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      cells[r * columns + c] = in_basin(flow, (basin.first_row + r) * flow.width + basin.first_column + c) ? 1 : 0;
    }
  }
  OGRGeometryH outline = OGR_G_CreateGeometry(wkbMultiPolygon);
  for (const outline_polygon& polygon : cell_outline(cells, columns, rows)) {
    OGRGeometryH shape = OGR_G_CreateGeometry(wkbPolygon);
    for (const outline_ring& ring : polygon) {
      OGRGeometryH line = OGR_G_CreateGeometry(wkbLinearRing);
      for (const corner& at : ring) {
        OGR_G_AddPoint_2D(line, frame.x_of(static_cast<double>(basin.first_column) + static_cast<double>(at.column)),
                          frame.y_of(static_cast<double>(basin.first_row) + static_cast<double>(at.row)));
      }
      OGR_G_AddGeometryDirectly(shape, line);
    }
    OGR_G_AddGeometryDirectly(outline, shape);
  }
  return outline;
}

}  // namespace

basin_layers::~basin_layers() {
  if (to_file_ != nullptr) OCTDestroyCoordinateTransformation(to_file_);
  if (dataset_ != nullptr) GDALClose(dataset_);
}

std::string basin_layers::create(const std::string& path, const grid_frame& frame, basin_format format, bool keep_crs) {
  gdal_errors errors;
  geojson_ = format == basin_format::geojson;
  keep_crs_ = keep_crs;
  GDALDriverH driver = GDALGetDriverByName(geojson_ ? "GeoJSON" : "GPKG");
  if (driver == nullptr) return geojson_ ? "GDAL has no GeoJSON driver" : "GDAL has no GeoPackage driver";
  // The drivers neither replace a file nor say plainly why they cannot make
  // one: the file is made here first, then removed for the driver to create.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::string("cannot create: ") + std::strerror(errno);
  ::close(fd);
  ::unlink(path.c_str());
  dataset_ = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (dataset_ == nullptr) return reason(errors, "cannot create the file");
  if (geojson_ && !keep_crs_) {
    to_file_ = lonlat_transformation(frame, true);
    if (to_file_ == nullptr) return reason(errors, "cannot transform to longitude and latitude");
  }
  return std::string();
}

std::string basin_layers::start(const grid_frame& frame, const std::vector<basin_field>& fields) {
  gdal_errors errors;
  OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
  if (geojson_ && !keep_crs_) {
    OSRSetWellKnownGeogCS(system, "WGS84");
    OSRSetAxisMappingStrategy(system, OAMS_TRADITIONAL_GIS_ORDER);
  } else {
    OSRSetFromUserInput(system, frame.wkt.c_str());
  }
  const std::vector<basin_field> marks = {{"site_id", field_kind::text}, {"kind", field_kind::text}};
  if (geojson_) {
    // The basins' columns after kind, so that every feature has both.
    std::vector<basin_field> all = marks;
    all.insert(all.end(), fields.begin() + 1, fields.end());
    const char* options[] = {keep_crs_ ? "RFC7946=NO" : "RFC7946=YES", "WRITE_NAME=NO", nullptr};
    basins_ = make_layer(dataset_, "basins", system, wkbUnknown, all, const_cast<char**>(options));
    paths_ = points_ = basins_;
  } else {
    basins_ = make_layer(dataset_, "basins", system, wkbMultiPolygon, fields, nullptr);
    paths_ = make_layer(dataset_, "paths", system, wkbLineString, {marks[0]}, nullptr);
    points_ = make_layer(dataset_, "points", system, wkbPoint, marks, nullptr);
  }
  OSRDestroySpatialReference(system);
  if (basins_ == nullptr || paths_ == nullptr || points_ == nullptr) return reason(errors, "cannot create the layers");
  // One transaction for the whole file: a GeoPackage commits each feature otherwise.
  transaction_ = !geojson_ && GDALDatasetStartTransaction(dataset_, FALSE) == OGRERR_NONE;
  return std::string();
}

std::string basin_layers::add(const flow_grid& flow, const basin_extent& basin, const grid_frame& frame,
                              const basin_drawing& drawing) {
  gdal_errors errors;
  const bool one_layer = basins_ == points_;
  // A feature of `layer`: its site and kind (where the layer has a kind),
  // then from field `first` on the row's values, when given.
  const auto write = [&](void* layer, const char* kind, OGRGeometryH geometry, std::span<const std::string_view> values,
                         int first) {
    OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
    OGR_F_SetFieldString(feature, 0, drawing.site_id.c_str());
    if (layer == points_) OGR_F_SetFieldString(feature, 1, kind);
    // An empty value is a null, written as one: every basin then has
    // every column, as a GIS reads a table.
    for (std::size_t i = 1; i < values.size(); ++i) {
      const int index = first + static_cast<int>(i) - 1;
      if (values[i].empty()) {
        OGR_F_SetFieldNull(feature, index);
        continue;
      }
      const std::string text(values[i]);
      OGR_F_SetFieldString(feature, index, text.c_str());
    }
    bool made = to_file_ == nullptr || OGR_G_Transform(geometry, to_file_) == OGRERR_NONE;
    OGR_F_SetGeometryDirectly(feature, geometry);
    made = made && OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
    OGR_F_Destroy(feature);
    return made;
  };
  const auto point = [&](double row, double column) {
    OGRGeometryH geometry = OGR_G_CreateGeometry(wkbPoint);
    OGR_G_SetPoint_2D(geometry, 0, frame.x_of(column), frame.y_of(row));
    return geometry;
  };
  OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
  for (std::size_t cell : drawing.path) {
    OGR_G_AddPoint_2D(line, frame.x_of(static_cast<double>(cell % flow.width) + 0.5),
                      frame.y_of(static_cast<double>(cell / flow.width) + 0.5));
  }
  const bool done = write(basins_, "basin", outline_of(flow, basin, frame), drawing.values, one_layer ? 2 : 1) &&
                    write(paths_, "flow_path", line, {}, 0) &&
                    write(points_, "outlet",
                          point(static_cast<double>(basin.outlet / flow.width) + 0.5,
                                static_cast<double>(basin.outlet % flow.width) + 0.5),
                          {}, 0) &&
                    write(points_, "p10", point(drawing.row10, drawing.column10), {}, 0) &&
                    write(points_, "p85", point(drawing.row85, drawing.column85), {}, 0);
  if (!done) return reason(errors, "cannot write the basin");
  return std::string();
}

std::string basin_layers::close() {
  gdal_errors errors;
  if (dataset_ == nullptr) return std::string();
  if (transaction_ && GDALDatasetCommitTransaction(dataset_) != OGRERR_NONE) {
    return reason(errors, "cannot write the file");
  }
  GDALClose(dataset_);
  dataset_ = nullptr;
  return errors.take();
}
