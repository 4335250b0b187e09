/*
 * Turns request text into values and a basin's results into JSON for a map. The two readers check
 * tile names and query strings strictly and report failure by their return values. The body writer
 * appends to one string, turning cell numbers and fractional rows and columns into the frame's
 * coordinates on the way.
 */
#include "basin/map_answers.h"

#include <charconv>
#include <vector>

#include "basin/points_reader.h"
#include "numbers/number_text.h"
#include "serve/query_text.h"
#include "site/jsonl_writer.h"

namespace {

// A whole number of one to nine digits, without a leading zero but for 0.
bool read_whole(std::string_view text, std::size_t& value) {
  // Nine digits at most reach 999,999,999, which fits 32 bits, so the conversion below cannot
  // overflow and its result needs no check. Refusing "07" leaves each number one spelling.
  if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  return true;
}

void add_point(std::string& body, double x, double y) { body += '[' + shortest_text(x) + ',' + shortest_text(y) + ']'; }

// A point in cell units (row, column) in the frame's coordinates.
void add_cell_point(std::string& body, const grid_frame& frame, double row, double column) {
  // Rows and columns come in, but x is written first, so the column leads in the output.
  add_point(body, frame.x_of(column), frame.y_of(row));
}

// Nests polygons, rings and points as GeoJSON does. Ring points count from the sketch's first row
// and column, which are added back here; they get no half cell, unlike the cell centres in
// basin_body. Points are written as they stand, with none added to close a ring.
void add_outline(std::string& body, const basin_sketch& sketch, const grid_frame& frame) {
  body += "{\"type\":\"MultiPolygon\",\"coordinates\":[";
  for (std::size_t p = 0; p < sketch.outline.size(); ++p) {
    if (p > 0) body += ',';
    body += '[';
    for (std::size_t r = 0; r < sketch.outline[p].size(); ++r) {
      if (r > 0) body += ',';
      body += '[';
      const outline_ring& ring = sketch.outline[p][r];
      for (std::size_t i = 0; i < ring.size(); ++i) {
        if (i > 0) body += ',';
        add_cell_point(body, frame, static_cast<double>(sketch.first_row) + static_cast<double>(ring[i].row),
                       static_cast<double>(sketch.first_column) + static_cast<double>(ring[i].column));
      }
      body += ']';
    }
    body += ']';
  }
  body += "]}";
}

}  // namespace

// Reads zoom/column/row.png: "3/5/2.png" gives zoom 3, column 5, row 2. A further slash, as in
// "1/2/3/4.png", stays in the row's text and fails there as not a digit.
std::optional<tile_name> read_tile_name(std::string_view name) {
  if (!name.ends_with(".png")) return std::nullopt;
  name.remove_suffix(4);
  const std::size_t first = name.find('/');
  // A missing first slash carries npos over to `second`, so the one test below covers both.
  const std::size_t second = first == std::string_view::npos ? first : name.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::size_t zoom = 0;
  tile_name tile;
  if (!read_whole(name.substr(0, first), zoom) || zoom > 30 ||
      !read_whole(name.substr(first + 1, second - first - 1), tile.column) ||
      !read_whole(name.substr(second + 1), tile.row)) {
    return std::nullopt;
  }
  tile.zoom = static_cast<int>(zoom);
  return tile;
}

// `csv` is quoted as a JSON string, while `jsonl` and `more` go in unquoted: `jsonl` must be one
// complete JSON value, and `more` whole members without a leading comma.
std::string basin_body(std::string_view csv, std::string_view jsonl, const basin_sketch& sketch,
                       const grid_frame& frame, double x, double y, std::string_view more) {
  std::string body = "{\"csv\":" + json_string(csv) + ",\"row\":";
  body += jsonl;
  body += ",\"point\":";
  add_point(body, x, y);
  // Whole-number division gives the row and the remainder the column; the half moves to the cell's
  // centre. In a frame 100 wide, cell 250 becomes row 2.5, column 50.5.
  const double outlet_row = static_cast<double>(sketch.outlet / frame.width) + 0.5;
  const double outlet_column = static_cast<double>(sketch.outlet % frame.width) + 0.5;
  body += ",\"outlet\":";
  add_cell_point(body, frame, outlet_row, outlet_column);
  body += ",\"snap_line\":[";
  add_point(body, x, y);
  body += ',';
  add_cell_point(body, frame, outlet_row, outlet_column);
  body += "],\"outline\":";
  add_outline(body, sketch, frame);
  body += ",\"flow_path\":[";
  for (std::size_t i = 0; i < sketch.path.size(); ++i) {
    if (i > 0) body += ',';
    add_cell_point(body, frame, static_cast<double>(sketch.path[i] / frame.width) + 0.5,
                   static_cast<double>(sketch.path[i] % frame.width) + 0.5);
  }
  body += "],\"p10\":";
  add_cell_point(body, frame, sketch.along.row10, sketch.along.column10);
  body += ",\"p85\":";
  add_cell_point(body, frame, sketch.along.row85, sketch.along.column85);
  if (!more.empty()) {
    body += ',';
    body += more;
  }
  body += "}\n";
  return body;
}

// Returns an empty string on success, otherwise the message, with `parameter` naming the one at
// fault, or empty when the query as a whole is. `read` must come in with its fields unset, as a
// value already there counts as given, and after an error it may be partly filled.
std::string read_basin_query(std::string_view query, basin_query& read, std::string& parameter) {
  std::vector<query_parameter> parameters;
  parameter.clear();
  if (std::string error = read_query(query, parameters); !error.empty()) return error;
  for (const query_parameter& given : parameters) {
    parameter = given.name;
    // Null stands for both region and an unknown name; the next test tells them apart.
    std::optional<double>* number = given.name == "x"     ? &read.x
                                    : given.name == "y"   ? &read.y
                                    : given.name == "lon" ? &read.lon
                                    : given.name == "lat" ? &read.lat
                                                          : nullptr;
    if (number == nullptr && given.name != "region") {
      return given.name + ": no such parameter (the parameters are x and y, or lon and lat, and region)";
    }
    if (number != nullptr ? number->has_value() : read.region.has_value()) {
      return given.name + ": the parameter is given twice";
    }
    double value = 0;
    if (number == nullptr) {
      if (given.value != "1" && given.value != "2" && given.value != "3") {
        return "region: \"" + given.value + "\" is not a region: 1, 2 or 3";
      }
      read.region = given.value[0] - '0';
    } else if (!parse_coordinate(given.value, value)) {
      return given.name + ": \"" + given.value + "\" is not a number";
    } else {
      *number = value;
    }
  }
  parameter.clear();
  // With both pairs known to be whole, equal presence of x and lon means both points or neither,
  // so exactly one passes.
  if (read.x.has_value() != read.y.has_value() || read.lon.has_value() != read.lat.has_value() ||
      read.x.has_value() == read.lon.has_value()) {
    return "the point is x=X&y=Y in the raster's coordinates, or lon=LON&lat=LAT";
  }
  return {};
}
