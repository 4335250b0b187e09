/*
 * Turns each traced basin into five features, handed to vector_file one after another: outline,
 * flow path, outlet and the two points on the path. create, start, add for each basin and close
 * run in that order, since add writes through the layer handles that start stores. Those handles
 * also carry the format: with GeoJSON all three are the same layer, and add compares them to
 * choose the columns. Failures come back as text, empty for success.
 */
#include "basin/basin_layers.h"

#include <span>
#include <utility>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "basin/basin_outline.h"
#include "basin/gdal_sources.h"

namespace {

// The basin's cells as polygons in the frame's coordinates.
OGRGeometryH outline_of(const flow_grid& flow, const basin_extent& basin, const grid_frame& frame) {
  // The last row and column belong to the basin, hence the + 1: columns 2 to 4 make a window 3
  // wide.
  const std::size_t columns = basin.last_column + 1 - basin.first_column;
  const std::size_t rows = basin.last_row + 1 - basin.first_row;
  std::vector<std::uint8_t> cells(columns * rows, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      // Reads the marks left in the flow grid, so they must not be cleared before the outline is
      // drawn.
      cells[r * columns + c] = in_basin(flow, (basin.first_row + r) * flow.width + basin.first_column + c) ? 1 : 0;
    }
  }
  OGRGeometryH outline = OGR_G_CreateGeometry(wkbMultiPolygon);
  for (const outline_polygon& polygon : cell_outline(cells, columns, rows)) {
    OGRGeometryH shape = OGR_G_CreateGeometry(wkbPolygon);
    for (const outline_ring& ring : polygon) {
      OGRGeometryH line = OGR_G_CreateGeometry(wkbLinearRing);
      for (const corner& at : ring) {
        // Corners count from the window's own corner and lie on cell edges, so the window's offset
        // is added but no half cell.
        OGR_G_AddPoint_2D(line, frame.x_of(static_cast<double>(basin.first_column) + static_cast<double>(at.column)),
                          frame.y_of(static_cast<double>(basin.first_row) + static_cast<double>(at.row)));
      }
      // The Directly calls hand the ring to its polygon, and the polygon to the outline; only the
      // outline is left for the caller to own.
      OGR_G_AddGeometryDirectly(shape, line);
    }
    OGR_G_AddGeometryDirectly(outline, shape);
  }
  return outline;
}

}  // namespace

std::string basin_layers::create(const std::string& path, const grid_frame& frame, basin_format format, bool keep_crs) {
  return file_.create(path, frame, format == basin_format::geojson, keep_crs);
}

std::string basin_layers::start(const grid_frame& frame, const std::vector<basin_field>& fields) {
  gdal_errors errors;
  const std::vector<basin_field> marks = {{"site_id", field_kind::text}, {"kind", field_kind::text}};
  if (file_.geojson()) {
    // The basins' columns after kind, so that every feature has both.
    std::vector<basin_field> all = marks;
    // Skips the first field, site_id, which marks already holds; fields must therefore not be
    // empty.
    all.insert(all.end(), fields.begin() + 1, fields.end());
    // wkbUnknown lets polygons, lines and points share the layer.
    basins_ = file_.add_layer(frame, "basins", wkbUnknown, all);
    paths_ = points_ = basins_;
  } else {
    basins_ = file_.add_layer(frame, "basins", wkbMultiPolygon, fields);
    paths_ = file_.add_layer(frame, "paths", wkbLineString, {marks[0]});
    points_ = file_.add_layer(frame, "points", wkbPoint, marks);
  }
  if (basins_ == nullptr || paths_ == nullptr || points_ == nullptr) {
    const std::string why = errors.take();
    return why.empty() ? std::string("cannot create the layers") : why;
  }
  file_.begin();
  return std::string();
}

std::string basin_layers::add(const flow_grid& flow, const basin_extent& basin, const grid_frame& frame,
                              const basin_drawing& drawing) {
  gdal_errors errors;
  const bool one_layer = basins_ == points_;
  // A feature of `layer`: its site and kind (where the layer has a kind),
  // then the row's values but the site's, when given.
  const auto write = [&](void* layer, const char* kind, OGRGeometryH geometry,
                         std::span<const std::string_view> values) {
    const char* const leading[] = {drawing.site_id.c_str(), kind};
    // With one layer this holds for every feature, so kind is always written; with three, only
    // points have that column.
    const std::size_t marks = layer == points_ ? 2 : 1;
    // The site's value is already in leading; an empty span has no first element to drop.
    const std::span<const std::string_view> rest = values.empty() ? values : values.subspan(1);
    return file_.write(layer, geometry, std::span<const char* const>(leading, marks), rest, one_layer ? 2 : 1);
  };
  const auto point = [&](double row, double column) {
    OGRGeometryH geometry = OGR_G_CreateGeometry(wkbPoint);
    OGR_G_SetPoint_2D(geometry, 0, frame.x_of(column), frame.y_of(row));
    return geometry;
  };
  OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
  for (std::size_t cell : drawing.path) {
    // Half a cell more gives the centre: in a grid 5 wide, cell 37 is column 2, row 7, drawn at
    // 2.5, 7.5.
    OGR_G_AddPoint_2D(line, frame.x_of(static_cast<double>(cell % flow.width) + 0.5),
                      frame.y_of(static_cast<double>(cell / flow.width) + 0.5));
  }
  // The first failed write stops the rest.
  const bool done = write(basins_, "basin", outline_of(flow, basin, frame), drawing.values) &&
                    write(paths_, "flow_path", line, {}) &&
                    write(points_, "outlet",
                          point(static_cast<double>(basin.outlet / flow.width) + 0.5,
                                static_cast<double>(basin.outlet % flow.width) + 0.5),
                          {}) &&
                    write(points_, "p10", point(drawing.row10, drawing.column10), {}) &&
                    write(points_, "p85", point(drawing.row85, drawing.column85), {});
  if (!done) {
    const std::string why = errors.take();
    return why.empty() ? std::string("cannot write the basin") : why;
  }
  return std::string();
}

std::string basin_layers::close() { return file_.close(); }
