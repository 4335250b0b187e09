/*
 * Turns the words after `basin` into a basin_request in two passes. In the first, read_options
 * works from a table whose rows pair an option with a function that checks its value and stores it
 * in the request. In the second, check_together looks at the filled request for combinations that
 * no single value can show. Faults travel as text through both passes: an empty string means
 * success, anything else is the reason to print.
 */
#include "basin/basin_options.h"

#include <cmath>
#include <string>

#include "basin/points_reader.h"
#include "cli/size_option.h"
#include "table/quoted.h"

// The pieces join into one line with nothing between them, so each piece after the first has to
// start with its own space.
const char* const basin_usage =
    "Usage: q7est basin --dem DEM (--at X,Y | --at-lonlat LON,LAT | --points FILE) [--z-units m|ft] [--snap DIST]"
    " [--precip RASTER] [--regions LAYER --region-field NAME | --region N] [--extrapolate] [--whole-basins]"
    " [--format csv|jsonl] [--delimiter CHAR] [--column ROLE=NAME]... [--max-line BYTES] [--max-memory BYTES]"
    " [--basin OUT.gpkg|OUT.geojson]"
    " [--keep-crs] [-o FILE]";

// Written by hand beside the usage line and basin_table: an option added, renamed or given another
// default has to be changed in each of them.
const char* const basin_help =
    "Measure the basin above a point on an elevation model, and estimate its low\n"
    "flows\n"
    "Usage: q7est basin --dem DEM (--at X,Y | --at-lonlat LON,LAT | --points FILE)\n"
    "                   [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --dem DEM                   the elevation raster (any raster GDAL reads), in a\n"
    "                              projected coordinate system or in longitude and\n"
    "                              latitude; its horizontal unit comes from it\n"
    "  --at X,Y                    the point, in the raster's coordinates\n"
    "  --at-lonlat LON,LAT         the point in longitude and latitude (WGS 84)\n"
    "  --points FILE               a CSV file of points: columns site_id, x and y in\n"
    "                              the raster's coordinates; one output row each,\n"
    "                              with the file's other columns\n"
    "  --delimiter CHAR            the points file's separator: , (the default), ; or\n"
    "                              a tab (tab or \\t)\n"
    "  --column ROLE=NAME          read ROLE (site_id, x or y) of the points file\n"
    "                              from the column NAME, e.g. --column x=EASTING\n"
    "  --max-line BYTES            the points file's longest row, in bytes, or with\n"
    "                              K, M or G (default 64M)\n"
    "  --max-memory BYTES          the most memory the elevation grid may take (9\n"
    "                              bytes a cell), K, M or G as --max-line (default:\n"
    "                              the memory available); a larger raster is refused\n"
    "                              before it is read\n"
    "  --z-units m|ft              the elevations' unit where the band declares none\n"
    "                              (default m); it must agree with one declared\n"
    "  --snap DIST                 move the point to the cell of largest flow\n"
    "                              accumulation within DIST, in the raster's unit\n"
    "                              (metres in longitude and latitude; default two\n"
    "                              cells)\n"
    "  --precip RASTER             precipitation index in inches, resampled to the\n"
    "                              elevation grid (bilinear); the basin's mean is\n"
    "                              precip\n"
    "  --regions LAYER             polygons of the regions (any layer GDAL reads)...\n"
    "  --region-field NAME         ...and the field that holds each one's region, 1\n"
    "                              to 3\n"
    "  --region N                  the region, without a layer\n"
    "  --extrapolate               as in the batch: values outside a range, estimated\n"
    "                              without limits\n"
    "  --whole-basins              refuse a basin that reaches the raster's edge or\n"
    "                              nodata, rather than estimate it with a note\n"
    "  --format TEXT:{csv,jsonl}   csv (the default) or jsonl, one JSON object a\n"
    "                              point\n"
    "  --basin OUT.gpkg|OUT.geojson\n"
    "                              write each basin's outline (with its row's\n"
    "                              columns), longest flow path, outlet and 10 and 85\n"
    "                              percent points: a GeoPackage in the raster's\n"
    "                              coordinate system (layers basins, paths, points),\n"
    "                              or GeoJSON in longitude and latitude (WGS 84)\n"
    "  --keep-crs                  GeoJSON in the raster's coordinate system instead,\n"
    "                              outside RFC 7946\n"
    "  -o,--output FILE            write the rows to FILE (- for standard output, the\n"
    "                              default); FILE appears only once whole\n"
    "\n"
    "The depressions of the raster are filled (Priority-Flood), each cell drains to\n"
    "its steepest D8 neighbour, water on a flat towards its lower ground; a cell on\n"
    "the raster's edge or next to nodata leaves the raster only where nothing\n"
    "inside is lower. Each point's row has the columns\n"
    "site_id, x, y, outlet_x, outlet_y, snap_distance, point_cells (the cells\n"
    "draining through the point's own cell), cells, path_miles (the\n"
    "longest flow path), area (square miles), slope (feet per mile, the 10-85 slope:\n"
    "the fall between 10 and 85 percent of the longest flow path's length from the\n"
    "outlet, over 75 percent of that length), precip, region and pct_region1..3,\n"
    "the points file's other columns, then the batch's q72 ... p_zero, the\n"
    "characteristics estimated exactly as a batch row.\n"
    "Exit status: 0 when every row was written (refused points included), 1 for a\n"
    "file that cannot be read or used, a point refused with --at, or output that\n"
    "cannot be written, 2 for a wrong command line.\n";

namespace {

// Cuts at the first comma, so "1,2,3" leaves "2,3" for the second number. On false, `first` may
// already hold a new value, so a caller may use the pair only on true.
bool split_pair(std::string_view text, double& first, double& second) {
  const std::size_t comma = text.find(',');
  // The npos test has to come first, since npos + 1 wraps to 0. With a comma at the very end,
  // substr gets the text's size, which is allowed and gives an empty view.
  return comma != std::string_view::npos && parse_coordinate(text.substr(0, comma), first) &&
         parse_coordinate(text.substr(comma + 1), second);
}

// The field is a template argument, so each use is a plain function without state and can stand in
// a constant table. The assignment copies the characters, so the request does not lean on the
// argument's storage. Text is stored unchecked: check_together judges it later, and reads an empty
// one as an option not given.
template <std::string basin_request::*field>
std::string take_text(basin_request& request, std::string_view value) {
  request.*field = value;
  return {};
}

// Serves both --at and --at-lonlat, which share one field with a flag telling them apart. The
// numbers go into locals first, so a refused value leaves the request's point and flag as they
// were.
std::string take_point(basin_request& request, std::string_view value, bool lonlat) {
  double first = 0;
  double second = 0;
  if (!split_pair(value, first, second)) return quoted(value) + (lonlat ? " is not LON,LAT" : " is not X,Y");
  // Stated as what must hold and then negated, so that a NaN, which fails every comparison, would
  // be refused too. The limits themselves pass: 180,90 is taken, while 40,-100 is refused for its
  // latitude.
  if (lonlat && !(std::fabs(first) <= 180 && std::fabs(second) <= 90)) {
    return quoted(value) + " is not a longitude and latitude";
  }
  // The clash has to be caught here: once stored, the two options fill the same field, and
  // check_together could no longer tell that both were given.
  if (request.at) return "give one of --at X,Y and --at-lonlat LON,LAT";
  request.at = {first, second};
  request.at_lonlat = lonlat;
  return {};
}

// The functions are lambdas without captures or instances of take_text, which is what lets the
// table be constexpr. Options without a value have an empty value name, and their functions ignore
// the text passed.
constexpr option<basin_request> basin_table[] = {
    {"--dem", "", "DEM", take_text<&basin_request::dem>},
    {"--at", "", "X,Y", [](basin_request& r, std::string_view v) { return take_point(r, v, false); }},
    {"--at-lonlat", "", "LON,LAT", [](basin_request& r, std::string_view v) { return take_point(r, v, true); }},
    {"--points", "", "FILE", take_text<&basin_request::points>},
    {"--z-units", "", "m|ft",
     [](basin_request& r, std::string_view v) {
       if (v != "m" && v != "ft") return quoted(v) + " is not m or ft";
       r.z_units = v == "ft" ? vertical_unit::foot : vertical_unit::metre;
       // Spelled out rather than {} because the lambda's return type is deduced, and both of its
       // returns must have the same type.
       return std::string();
     }},
    {"--snap", "", "DIST",
     [](basin_request& r, std::string_view v) {
       double distance = 0;
       // Zero is accepted and differs from no --snap at all: the optional then holds 0, which
       // keeps the point's own cell, instead of staying empty for the default of two cells.
       if (!parse_coordinate(v, distance) || distance < 0) return quoted(v) + " is not a distance";
       r.snap = distance;
       return std::string();
     }},
    {"--precip", "", "RASTER", take_text<&basin_request::precip>},
    {"--regions", "", "LAYER", take_text<&basin_request::regions>},
    {"--region-field", "", "NAME", take_text<&basin_request::region_field>},
    {"--region", "", "N",
     [](basin_request& r, std::string_view v) {
       if (v != "1" && v != "2" && v != "3") return quoted(v) + " is not a region: 1, 2 or 3";
       // The test above leaves a single digit, so '2' - '0' gives 2.
       r.region = v[0] - '0';
       return std::string();
     }},
    {"--extrapolate", "", "",
     [](basin_request& r, std::string_view) {
       r.extrapolate = true;
       return std::string();
     }},
    {"--whole-basins", "", "",
     [](basin_request& r, std::string_view) {
       r.whole_basins = true;
       return std::string();
     }},
    {"--format", "", "csv|jsonl",
     [](basin_request& r, std::string_view v) {
       if (v != "csv" && v != "jsonl") return quoted(v) + " is not csv or jsonl";
       r.format = v == "jsonl" ? batch_format::jsonl : batch_format::csv;
       return std::string();
     }},
    {"--delimiter", "", "CHAR",
     [](basin_request& r, std::string_view v) {
       const std::optional<char> delimiter = delimiter_named(v);
       if (!delimiter) return quoted(v) + " is not a delimiter: , ; or a tab (tab or \\t)";
       r.delimiter = *delimiter;
       return std::string();
     }},
    {"--column", "", "ROLE=NAME", [](basin_request& r, std::string_view v) { return r.columns.take(v); }, true},
    {"--max-line", "", "BYTES", [](basin_request& r, std::string_view v) { return read_size(v, r.max_line); }},
    {"--max-memory", "", "BYTES",
     [](basin_request& r, std::string_view v) {
       // Read into a local because max_memory is optional: on a refused size it stays empty, which
       // stands for the memory available.
       std::size_t bytes = 0;
       std::string why = read_size(v, bytes);
       if (why.empty()) r.max_memory = bytes;
       return why;
     }},
    {"--basin", "", "OUT.gpkg|OUT.geojson", take_text<&basin_request::geojson>},
    {"--keep-crs", "", "",
     [](basin_request& r, std::string_view) {
       r.keep_crs = true;
       return std::string();
     }},
    {"--output", "-o", "FILE", take_text<&basin_request::output>},
};

// What the options mean together: "OPTION: why", or empty.
std::string check_together(const basin_request& request) {
  // The first fault found is returned, so the order of these tests decides which of several
  // mistakes is told.
  if (request.dem.empty()) return "--dem: missing: the elevation raster, --dem DEM";
  if (std::string conflict = request.columns.conflict(); !conflict.empty()) return "--column: " + conflict;
  // Equal when both are given or neither is. With both, the fault names --points; with neither, it
  // names --at.
  if (request.at.has_value() == !request.points.empty()) {
    return std::string(request.at ? "--points" : "--at") +
           ": give one of --at X,Y, --at-lonlat LON,LAT and --points FILE";
  }
  // This test and the next make the layer and its field come together or not at all, so the two
  // after them need look only at the layer.
  if (!request.regions.empty() && request.region_field.empty()) return "--regions: needs --region-field NAME";
  if (request.regions.empty() && !request.region_field.empty()) return "--region-field: needs --regions LAYER";
  if (!request.regions.empty() && request.region) return "--region: give --region or --regions, not both";
  if (request.regions.empty() && !request.region) {
    return "--region: missing: --region N, or --regions LAYER --region-field NAME";
  }
  if (!request.geojson.empty() && !basin_file_format(request.geojson)) {
    return "--basin: " + quoted(request.geojson) + " is neither OUT.gpkg nor OUT.geojson";
  }
  // Without --basin the path is empty and has no format, and an empty optional is unequal to any
  // format, so a lone --keep-crs is refused here as well as one with a GeoPackage.
  if (request.keep_crs && basin_file_format(request.geojson) != basin_format::geojson) {
    return "--keep-crs: needs --basin OUT.geojson (a GeoPackage keeps the raster's system)";
  }
  return {};
}

// Only `text` is folded, and only its ASCII letters, so `ending` must be passed in lower case.
bool ends_with_folded(std::string_view text, std::string_view ending) {
  // Refusing equal lengths keeps a bare ".gpkg" from counting as a name, and refusing shorter ones
  // keeps the subtraction below from wrapping.
  if (text.size() <= ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != ending[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<basin_format> basin_file_format(std::string_view path) {
  if (ends_with_folded(path, ".gpkg")) return basin_format::geopackage;
  // Both endings are needed: "b.geojson" ends in "ojson", so the test for ".json" does not cover
  // it.
  if (ends_with_folded(path, ".geojson") || ends_with_folded(path, ".json")) return basin_format::geojson;
  return std::nullopt;
}

// Gives other sources a view of the table, which itself is local to this one; the array is static,
// so the view stays valid for the whole run.
const std::span<const option<basin_request>> basin_option_table = basin_table;

std::string read_stream_area(std::string_view value, double& area) {
  double read = 0;
  // The negated comparisons refuse zero, negatives and NaN, and the upper bound refuses infinity
  // and 1e12 itself. `area` is written only after this, so a refusal leaves the caller's value
  // alone.
  if (!parse_coordinate(value, read) || !(read > 0) || !(read < 1e12)) {
    return quoted(value) + " is not an area in square miles";
  }
  area = read;
  return {};
}

// The request is filled in place and may be partly filled on a fault, so it is ready for use only
// when the result has neither a fault nor a call for help.
options_read read_basin_command(int argc, const char* const* argv, basin_request& request) {
  const command_table<basin_request> table{"basin", basin_table, basin_usage};
  options_read read = read_options(table, std::span(argv, argv + argc), request);
  // Skipped for help, since `--help` alone would otherwise be reported as a missing --dem, and
  // after a fault, so that the earlier reason is kept.
  if (read.fault.empty() && !read.help) {
    if (const std::string fault = check_together(request); !fault.empty()) read.fault = "basin: " + fault;
  }
  return read;
}
