#include "basin/basin_command.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basin/basin_run.h"
#include "basin/basin_session.h"
#include "basin/gdal_sources.h"
#include "basin/points_reader.h"
#include "site/csv_writer.h"
#include "site/jsonl_writer.h"
#include "table/output_buffer.h"
#include "site/result_writer.h"
#include "cli/error_line.h"
#include "cli/option_value.h"
#include "cli/process_setup.h"
#include "cli/results_sink.h"
#include "io/descriptor_devices.h"

const char* const basin_usage =
    "Usage: q7est basin --dem DEM (--at X,Y | --at-lonlat LON,LAT | --points FILE) [--z-units m|ft] [--snap DIST]"
    " [--precip RASTER] [--regions LAYER --region-field NAME | --region N] [--extrapolate] [--format csv|jsonl]"
    " [--delimiter CHAR] [--basin OUT.geojson] [-o FILE]";

const char* const basin_help =
    "Measure the basin above a point on an elevation model, and estimate its low\n"
    "flows\n"
    "Usage: q7est basin --dem DEM (--at X,Y | --at-lonlat LON,LAT | --points FILE)\n"
    "                   [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --dem DEM                   the elevation raster (any raster GDAL reads), in a\n"
    "                              projected coordinate system; its horizontal unit\n"
    "                              (metre, foot, US survey foot) comes from it\n"
    "  --at X,Y                    the point, in the raster's coordinates\n"
    "  --at-lonlat LON,LAT         the point in longitude and latitude (WGS 84)\n"
    "  --points FILE               a CSV file of points: columns site_id, x and y in\n"
    "                              the raster's coordinates; one output row each\n"
    "  --delimiter CHAR            the points file's separator: , (the default), ; or\n"
    "                              a tab (tab or \\t)\n"
    "  --z-units m|ft              the elevations' unit (default m)\n"
    "  --snap DIST                 move the point to the cell of largest flow\n"
    "                              accumulation within DIST, in the raster's unit\n"
    "                              (default two cells)\n"
    "  --precip RASTER             precipitation index in inches, resampled to the\n"
    "                              elevation grid (bilinear); the basin's mean is\n"
    "                              precip\n"
    "  --regions LAYER             polygons of the regions (any layer GDAL reads)...\n"
    "  --region-field NAME         ...and the field that holds each one's region, 1\n"
    "                              to 3\n"
    "  --region N                  the region, without a layer\n"
    "  --extrapolate               as in the batch: values outside a range, estimated\n"
    "                              without limits\n"
    "  --format TEXT:{csv,jsonl}   csv (the default) or jsonl, one JSON object a\n"
    "                              point\n"
    "  --basin OUT.geojson         write each basin's outline, longest flow path,\n"
    "                              outlet and 10 and 85 percent points\n"
    "  -o,--output FILE            write the rows to FILE (- for standard output, the\n"
    "                              default); FILE appears only once whole\n"
    "\n"
    "The depressions of the raster are filled (Priority-Flood with a small gradient\n"
    "across flats), each cell drains to its steepest D8 neighbour, and the raster's\n"
    "edge and cells next to nodata are outlets. Each point's row has the columns\n"
    "site_id, x, y, outlet_x, outlet_y, snap_distance, cells, path_miles (the\n"
    "longest flow path), area (square miles), slope (feet per mile, the 10-85 slope:\n"
    "the fall between 10 and 85 percent of the longest flow path's length from the\n"
    "outlet, over 75 percent of that length), precip, region and pct_region1..3,\n"
    "then the batch's q72 ... p_zero, the characteristics estimated exactly as a\n"
    "batch row.\n"
    "Exit status: 0 when every row was written (refused points included), 1 for a\n"
    "file that cannot be read or used, a point refused with --at, or output that\n"
    "cannot be written, 2 for a wrong command line.\n";

namespace {

bool split_pair(std::string_view text, double& first, double& second) {
  const std::size_t comma = text.find(',');
  return comma != std::string_view::npos && parse_coordinate(text.substr(0, comma), first) &&
         parse_coordinate(text.substr(comma + 1), second);
}

// --help: the text on standard output, which must close without error.
int write_help() {
  descriptor_output out(1);
  std::size_t done = 0;
  const std::string_view text = basin_help;
  if (!out.write(text.data(), text.size(), done) || ::close(1) != 0) {
    write_error_line(std::string("write error: ") + std::strerror(out.error != 0 ? out.error : errno));
    return 1;
  }
  return 0;
}

// The rows of the run, once its inputs are open, through the sink of -o.
int write_rows(basin_session& session, results_sink& sink) {
  descriptor_output device(sink.fd());
  output_buffer out(device);
  std::unique_ptr<result_writer> writer;
  if (session.request.format == batch_format::jsonl) {
    writer = std::make_unique<jsonl_results>(out);
  } else {
    writer = std::make_unique<csv_results>(out);
  }
  const basin_output output{sink, device, out, *writer};
  end_if_stopped(output);
  point_fields row;
  const rows_end end = session.request.at ? answer_at(session, output, row) : answer_points(session, output, row);
  if (end == rows_end::ended) return 1;
  return finish_rows(session, output, end == rows_end::bad_input ? 1 : 0);
}

}  // namespace

bool read_basin_command(int argc, const char* const* argv, basin_request& request, bool& help, std::string& message) {
  help = false;
  std::vector<std::string_view> seen;
  for (int i = 0; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help" || word == "-h") {
      help = true;
      continue;
    }
    if (word == "--extrapolate") {
      request.extrapolate = true;
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string_view name = word == "-o" ? std::string_view("--output") : word.substr(0, equals);
    static constexpr std::string_view valued[] = {"--dem",    "--at",      "--at-lonlat", "--points",
                                                  "--z-units", "--snap",   "--precip",    "--regions",
                                                  "--region-field", "--region", "--format", "--delimiter", "--basin",
                                                  "--output"};
    bool known = false;
    for (std::string_view option : valued) known |= option == name;
    if (!known || (word != "-o" && (word.size() < 3 || word[0] != '-' || word[1] != '-'))) {
      message = "basin: the following argument was not expected: " + std::string(word);
      return false;
    }
    std::string_view value;
    if (!take_option_value(argc, argv, i, value)) {
      message = std::string(name) + ": a value is missing";
      return false;
    }
    for (std::string_view before : seen) {
      if (before == name) {
        message = std::string(name) + ": given twice";
        return false;
      }
    }
    seen.push_back(name);
    const auto refuse = [&](std::string_view why) {
      message = std::string(name) + ": " + std::string(value) + " " + std::string(why);
      return false;
    };
    double first = 0, second = 0;
    if (name == "--dem") {
      request.dem = value;
    } else if (name == "--at" || name == "--at-lonlat") {
      if (!split_pair(value, first, second)) return refuse(name == "--at" ? "is not X,Y" : "is not LON,LAT");
      if (name == "--at-lonlat" && !(std::fabs(first) <= 180 && std::fabs(second) <= 90)) {
        return refuse("is not a longitude and latitude");
      }
      request.at = {first, second};
      request.at_lonlat = name == "--at-lonlat";
    } else if (name == "--points") {
      request.points = value;
    } else if (name == "--z-units") {
      if (value != "m" && value != "ft") return refuse("not in {m,ft}");
      request.z_units = value == "ft" ? vertical_unit::foot : vertical_unit::metre;
    } else if (name == "--snap") {
      if (!parse_coordinate(value, first) || first < 0) return refuse("is not a distance");
      request.snap = first;
    } else if (name == "--precip") {
      request.precip = value;
    } else if (name == "--regions") {
      request.regions = value;
    } else if (name == "--region-field") {
      request.region_field = value;
    } else if (name == "--region") {
      if (value != "1" && value != "2" && value != "3") return refuse("is not a region: 1, 2 or 3");
      request.region = value[0] - '0';
    } else if (name == "--format") {
      if (value != "csv" && value != "jsonl") return refuse("not in {csv,jsonl}");
      request.format = value == "jsonl" ? batch_format::jsonl : batch_format::csv;
    } else if (name == "--delimiter") {
      const std::optional<char> delimiter = delimiter_named(value);
      if (!delimiter) return refuse("is not a delimiter: , ; or a tab (tab or \\t)");
      request.delimiter = *delimiter;
    } else if (name == "--basin") {
      request.geojson = value;
    } else if (name == "--output") {
      request.output = value;
    }
  }
  if (help) return true;
  const auto wrong = [&](const char* why) {
    message = why;
    return false;
  };
  if (request.dem.empty()) return wrong("basin: --dem DEM is required");
  if (request.at.has_value() == !request.points.empty()) {
    return wrong("basin: give one of --at X,Y, --at-lonlat LON,LAT and --points FILE");
  }
  if (!request.regions.empty() && request.region_field.empty()) return wrong("basin: --regions needs --region-field NAME");
  if (request.regions.empty() && !request.region_field.empty()) return wrong("basin: --region-field needs --regions LAYER");
  if (!request.regions.empty() && request.region) return wrong("basin: give --region or --regions, not both");
  if (request.regions.empty() && !request.region) {
    return wrong("basin: the region is needed: --region N, or --regions LAYER --region-field NAME");
  }
  return true;
}

int run_basin_command(int argc, const char* const* argv) {
  basin_request request;
  bool help = false;
  std::string message;
  if (!read_basin_command(argc, argv, request, help, message)) {
    write_error_line(message, basin_usage);
    return 2;
  }
  if (help) return write_help();

  // SIGINT, SIGTERM, SIGHUP: the run ends, by that signal, after the
  // conditioning or the point at hand, with every row so far written (and
  // -o's file not kept); a second one ends it at once.
  catch_stop_signals();
  gdal_errors errors;
  basin_session session(request);
  if (!open_session(session)) {
    write_error_line(session.error);
    return 1;
  }
  // -o FILE appears only whole: written under a temporary name and kept at
  // the end; every way out before that leaves an earlier FILE as it was.
  results_sink sink(request.output);
  if (const int failed = sink.open(); failed != 0) {
    write_error_line(sink.cannot_open() + std::strerror(failed));
    return 1;
  }
  return write_rows(session, sink);
}
