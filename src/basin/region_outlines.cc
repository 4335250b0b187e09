#include "basin/region_outlines.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "basin/gdal_sources.h"

namespace {

// The transformation from the layer's system to the raster's, or null where
// the layer has none or the two are the same.
OGRCoordinateTransformationH to_raster(OGRLayerH layer, const grid_frame& frame) {
  OGRSpatialReferenceH own = OGR_L_GetSpatialRef(layer);
  if (own == nullptr) return nullptr;
  OGRSpatialReferenceH raster = OSRNewSpatialReference(frame.wkt.c_str());
  OGRSpatialReferenceH layer_system = OSRClone(own);
  OSRSetAxisMappingStrategy(raster, OAMS_TRADITIONAL_GIS_ORDER);
  OSRSetAxisMappingStrategy(layer_system, OAMS_TRADITIONAL_GIS_ORDER);
  OGRCoordinateTransformationH transform =
      OSRIsSame(layer_system, raster) != 0 ? nullptr : OCTNewCoordinateTransformation(layer_system, raster);
  OSRDestroySpatialReference(layer_system);
  OSRDestroySpatialReference(raster);
  return transform;
}

// One feature's GeoJSON, or empty for one without a geometry.
std::string feature_json(OGRFeatureH feature, int field, OGRCoordinateTransformationH transform) {
  OGRGeometryH shape = OGR_F_GetGeometryRef(feature);
  if (shape == nullptr) return {};
  OGRGeometryH copy = OGR_G_Clone(shape);
  if (transform != nullptr && OGR_G_Transform(copy, transform) != OGRERR_NONE) {
    OGR_G_DestroyGeometry(copy);
    return {};
  }
  char* json = OGR_G_ExportToJson(copy);
  OGR_G_DestroyGeometry(copy);
  if (json == nullptr) return {};
  std::string text =
      "{\"type\":\"Feature\",\"properties\":{\"region\":" + std::to_string(OGR_F_GetFieldAsInteger(feature, field)) +
      "},\"geometry\":" + json + "}";
  CPLFree(json);
  return text;
}

}  // namespace

std::string region_outlines(const std::string& path, const std::string& field, const grid_frame& frame,
                            std::string& geojson) {
  gdal_errors errors;
  GDALDatasetH source =
      GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr);
  if (source == nullptr) {
    std::string why = errors.take();
    return why.empty() ? "cannot open it as a layer of polygons" : why;
  }
  std::string why;
  OGRLayerH layer = GDALDatasetGetLayerCount(source) > 0 ? GDALDatasetGetLayer(source, 0) : nullptr;
  const int index = layer != nullptr ? OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), field.c_str()) : -1;
  if (index < 0) {
    why = layer == nullptr ? "the file has no layer" : "the layer has no field " + field;
  } else {
    OGRCoordinateTransformationH transform = to_raster(layer, frame);
    geojson = "{\"type\":\"FeatureCollection\",\"features\":[";
    bool first = true;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
      const std::string text = feature_json(feature, index, transform);
      OGR_F_Destroy(feature);
      if (text.empty()) continue;
      if (!first) geojson += ',';
      first = false;
      geojson += text;
    }
    geojson += "]}\n";
    if (transform != nullptr) OCTDestroyCoordinateTransformation(transform);
  }
  GDALClose(source);
  return why;
}
