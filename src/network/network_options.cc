/*
 * Turns the words after `network` into a checked network_request. The option table joins options
 * forwarded from the basin command, which fill the nested basin_request, with the network's own
 * stream threshold. Parsing comes first and judges words singly; only when it finds no fault and
 * no call for help are the options checked against one another. Faults travel back as text, an
 * empty string meaning none.
 */
#include "network/network_options.h"

#include <string>
#include <vector>

#include "cli/forwarded_options.h"
#include "basin/points_reader.h"
#include "table/quoted.h"

const char* const network_usage =
    "Usage: q7est network --dem DEM (--regions LAYER --region-field NAME | --region N) [--precip RASTER]"
    " [--z-units m|ft] [--stream-area SQMI] [--extrapolate] [--keep-crs] -o FILE";

const char* const network_help =
    "Estimate the low flows at every reach of an elevation model's stream network\n"
    "Usage: q7est network --dem DEM (--regions LAYER --region-field NAME | --region N)\n"
    "                     -o OUT [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --dem DEM                   the elevation raster, as q7est basin reads it\n"
    "  --z-units m|ft              the elevations' unit where the band declares none\n"
    "  --precip RASTER             precipitation index in inches, as q7est basin\n"
    "  --regions LAYER             polygons of the regions...\n"
    "  --region-field NAME         ...and the field that holds each one's region\n"
    "  --region N                  the region, without a layer\n"
    "  --stream-area SQMI          the streams: cells draining at least SQMI square\n"
    "                              miles (default 1)\n"
    "  --extrapolate               as in the batch: values outside a range, estimated\n"
    "                              without limits\n"
    "  --keep-crs                  GeoJSON in the raster's coordinate system instead\n"
    "                              of longitude and latitude, outside RFC 7946\n"
    "  -o,--output FILE            the reaches: OUT.gpkg (a GeoPackage in the\n"
    "                              raster's system, layer reaches), OUT.geojson (in\n"
    "                              longitude and latitude) or OUT.csv (the outlets);\n"
    "                              FILE appears only once whole\n"
    "\n"
    "The stream network is cut into reaches, from a source or a confluence down to\n"
    "the cell above the next confluence or the raster's edge; each reach is a line\n"
    "through its cells' centres with reach_id and downstream_id (empty where the\n"
    "water leaves the raster), then the row q7est basin writes for the centre of\n"
    "its outlet, the reach's last cell, taken as it is (no snap): x, y, cells,\n"
    "path_miles, area, slope, precip, region, pct_region1..3 and the batch's\n"
    "q72 ... p_zero.\n"
    "Exit status: 0 when every reach was written (refused reaches included), 1 for\n"
    "a file that cannot be read, used or written, 2 for a wrong command line.\n";

namespace {

// Has the signature the option table calls for; the returned text is the fault, empty when the
// value was stored.
std::string take_stream_area(network_request& request, std::string_view value) {
  return read_stream_area(value, request.stream_area);
}

std::vector<option<network_request>> make_table() {
  std::vector<option<network_request>> all;
  // The member pointer sends the basin options' values into request.basin, so their parsing and
  // wording stay those of the basin command. An option missing from network_basin_options is not
  // taken here.
  add_forwarded<network_request, basin_request, &network_request::basin, basin_option_table>(all,
                                                                                             network_basin_options);
  all.push_back({"--stream-area", "", "SQMI", take_stream_area});
  return all;
}

// What the options mean together: "OPTION: why", or empty.
std::string check_together(const basin_request& request) {
  // The first fault found is the one reported, so the order decides the message: --regions L with
  // --region 2 and no field is told about --region-field, not about the clash. What passes the
  // region checks is either a layer with its field or a region number alone.
  if (request.dem.empty()) return "--dem: missing: the elevation raster, --dem DEM";
  if (!request.regions.empty() && request.region_field.empty()) return "--regions: needs --region-field NAME";
  if (request.regions.empty() && !request.region_field.empty()) return "--region-field: needs --regions LAYER";
  if (!request.regions.empty() && request.region) return "--region: give --region or --regions, not both";
  if (request.regions.empty() && !request.region) {
    return "--region: missing: --region N, or --regions LAYER --region-field NAME";
  }
  // A lone "-" is refused like a missing name, since the kind of output is chosen by the file
  // name's ending.
  if (request.output.empty() || request.output == "-") {
    return "--output: missing: the file of the reaches, -o OUT.gpkg|OUT.geojson|OUT.csv";
  }
  // This is the check that lets reach_writer take the format from the same name without testing it
  // again.
  const std::optional<network_format> format = network_file_format(request.output);
  if (!format) return "--output: " + quoted(request.output) + " is none of OUT.gpkg, OUT.geojson and OUT.csv";
  // CSV is refused here as well, not only a GeoPackage: GeoJSON is the one format that accepts
  // --keep-crs.
  if (request.keep_crs && format != network_format::geojson) {
    return "--keep-crs: needs -o OUT.geojson (a GeoPackage keeps the raster's system)";
  }
  return {};
}

}  // namespace

std::span<const option<network_request>> network_option_table() {
  // Built at the first call and never changed afterwards, so the span handed out stays valid for
  // the rest of the run.
  static const std::vector<option<network_request>> table = make_table();
  return table;
}

std::optional<network_format> network_file_format(std::string_view path) {
  // The basin command's own endings are tried first. Any drawn format other than GeoPackage comes
  // out as geojson, so a new basin_format value would need its own case here.
  if (const std::optional<basin_format> drawn = basin_file_format(path)) {
    return *drawn == basin_format::geopackage ? network_format::geopackage : network_format::geojson;
  }
  // More than four characters are needed, so a bare ".csv" names no format while "a.csv" does.
  if (path.size() > 4) {
    std::string ending(path.substr(path.size() - 4));
    // Folds only A to Z, which keeps the match independent of the locale: "s.CSV" ends in ".csv"
    // after this.
    for (char& c : ending) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (ending == ".csv") return network_format::csv;
  }
  return std::nullopt;
}

options_read read_network_command(int argc, const char* const* argv, network_request& request) {
  const command_table<network_request> table{"network", network_option_table(), network_usage};
  options_read read = read_options(table, std::span(argv, argv + argc), request);
  // Each reach is measured at its own outlet cell.
  request.basin.snap = 0.0;
  // A request for help skips the joint checks, so `network --help` works without --dem or -o. The
  // "network: " prefix is added here because check_together leaves it out.
  if (read.fault.empty() && !read.help) {
    if (const std::string fault = check_together(request.basin); !fault.empty()) read.fault = "network: " + fault;
  }
  return read;
}
