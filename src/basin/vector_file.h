#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basin/grid_frame.h"

// A file of vector layers written through OGR, for what the basin and
// network commands draw:
//   GeoPackage: the raster's coordinate system as it is, any number of
//               layers, written in one transaction;
//   GeoJSON:    one FeatureCollection in WGS 84 longitude and latitude as
//               RFC 7946 asks (each geometry transformed by PROJ), or with
//               keep_crs in the raster's system (outside RFC 7946).
// Nothing here prints; a failure comes back as its reason.

// A column of a layer: its name and how its text is stored.
enum class field_kind { text, whole, real };
struct basin_field {
  std::string name;
  field_kind kind = field_kind::text;
};

class vector_file {
 public:
  vector_file() = default;
  vector_file(const vector_file&) = delete;
  vector_file& operator=(const vector_file&) = delete;
  ~vector_file();

  // The file, made at once so that one that cannot be made fails a run
  // before its work: "cannot create: Permission denied".
  [[nodiscard]] std::string create(const std::string& path, const grid_frame& frame, bool geojson, bool keep_crs);
  // A layer of the OGR geometry type `type` with `fields`, in the file's
  // system; null when OGR cannot make it (a GeoJSON file takes one).
  void* add_layer(const grid_frame& frame, const char* name, int type, const std::vector<basin_field>& fields);
  // One transaction for the whole file, once the layers are made: a
  // GeoPackage commits each feature otherwise.
  void begin();
  // A feature of `layer` with its first fields' texts `leading`, then from
  // field `first` on `values` (an empty one written as a null, so that a
  // GIS reads every column of every feature); the geometry, in the frame's
  // coordinates, taken over (null: a feature without one). False when OGR
  // cannot write it.
  [[nodiscard]] bool write(void* layer, void* geometry, std::span<const char* const> leading,
                           std::span<const std::string_view> values, int first);
  // Writes the file out; why that fails, or empty.
  [[nodiscard]] std::string close();

  bool geojson() const { return geojson_; }
  bool keep_crs() const { return keep_crs_; }

 private:
  void* dataset_ = nullptr;  // GDALDatasetH
  void* to_file_ = nullptr;  // OGRCoordinateTransformationH to WGS 84, or null
  bool geojson_ = false;
  bool keep_crs_ = false;
  bool transaction_ = false;
};
