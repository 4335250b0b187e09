#include "basin/basin_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basin/basin_trace.h"
#include "basin/conditioning.h"
#include "basin/gdal_sources.h"
#include "basin/points_reader.h"
#include "site/column_names.h"
#include "site/csv_writer.h"
#include "site/jsonl_writer.h"
#include "numbers/number_text.h"
#include "table/output_buffer.h"
#include "site/result_writer.h"
#include "site/site_estimate.h"
#include "cli/error_line.h"
#include "cli/option_value.h"
#include "cli/output_file.h"
#include "cli/process_setup.h"
#include "cli/size_option.h"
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
    "  --column ROLE=NAME          read ROLE (site_id, x or y) of the points file\n"
    "                              from the column NAME, e.g. --column x=EASTING\n"
    "  --max-line BYTES            the points file's longest row, in bytes, or with\n"
    "                              K, M or G (default 64M)\n"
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

// The columns of a basin row, before the batch's results; those the batch
// reads under its own names.
constexpr std::array<std::string_view, 15> basin_columns = {
    role_name(input_role::site_id), "x", "y", "outlet_x", "outlet_y", "snap_distance", "cells", "path_miles",
    role_name(input_role::area), role_name(input_role::slope), role_name(input_role::precip),
    role_name(input_role::region), share_columns[0], share_columns[1], share_columns[2]};
enum field { site_id, x, y, outlet_x, outlet_y, snap_distance, cells, path_miles, area, slope, precip, region, pct1 };

bool split_pair(std::string_view text, double& first, double& second) {
  const std::size_t comma = text.find(',');
  return comma != std::string_view::npos && parse_coordinate(text.substr(0, comma), first) &&
         parse_coordinate(text.substr(comma + 1), second);
}

// "PATH: what is wrong", GDAL's own naming of the file dropped where its
// message starts with it, and its closing full stop:
//   "dem.tif", "dem.tif: No such file or directory" -> "dem.tif: No such file or directory"
//   "x.tif", "`x.tif' not recognized as a supported file format." -> "x.tif: not recognized as a supported file format"
std::string about_file(const std::string& path, std::string message) {
  for (const std::string& named : {path + ": ", "`" + path + "' "}) {
    if (message.rfind(named, 0) == 0) message.erase(0, named.size());
  }
  if (!message.empty() && message.back() == '.') message.pop_back();
  return path + ": " + message;
}

// Everything a point's row shows, as text.
struct point_fields {
  std::array<std::string, basin_columns.size()> text;
  std::string refusal;  // why the point has no basin, or empty
};

// What stays the same from point to point: the conditioned grid and the
// open sources.
struct basin_session {
  const basin_request& request;
  elevation_grid dem;
  grid_frame frame;
  flow_grid flow;
  std::unique_ptr<precip_grid> precip;
  std::unique_ptr<region_layer> regions;
  std::unique_ptr<basin_geojson> geojson;
  site_outcome outcome;
  bool estimated = false;
  std::string error;  // a failure that ends the run (a file that cannot be read or written)
};

// The basin of one point, measured and estimated; false only for a failure
// that ends the run (session.error).
bool answer_point(basin_session& session, std::string_view id, double px, double py, point_fields& row) {
  const grid_frame& frame = session.frame;
  flow_grid& flow = session.flow;
  session.estimated = false;
  for (std::string& text : row.text) text.clear();
  row.refusal.clear();
  row.text[site_id] = id;
  row.text[x] = shortest_text(px);
  row.text[y] = shortest_text(py);
  const double column_at = frame.column_of(px);
  const double row_at = frame.row_of(py);
  const std::string point = row.text[x] + "," + row.text[y];
  if (!(column_at >= 0 && row_at >= 0 && column_at < static_cast<double>(frame.width) &&
        row_at < static_cast<double>(frame.height))) {
    row.refusal = "the point " + point + " is outside the raster";
    return true;
  }
  const std::size_t own = static_cast<std::size_t>(row_at) * frame.width + static_cast<std::size_t>(column_at);
  if (!flow.has_data(own)) {
    row.refusal = "the point " + point + " is on a cell without data";
    return true;
  }
  const double reach = session.request.snap ? *session.request.snap : 2 * std::max(frame.dx, frame.dy);
  const std::size_t outlet = snap_outlet(flow, row_at, column_at, reach);
  const double outlet_row = static_cast<double>(outlet / frame.width) + 0.5;
  const double outlet_column = static_cast<double>(outlet % frame.width) + 0.5;
  const double outlet_at_x = frame.x_of(outlet_column);
  const double outlet_at_y = frame.y_of(outlet_row);
  row.text[outlet_x] = shortest_text(outlet_at_x);
  row.text[outlet_y] = shortest_text(outlet_at_y);
  row.text[snap_distance] = shortest_text(std::hypot(outlet_at_x - px, outlet_at_y - py));

  const basin_extent basin = trace_basin(flow, outlet);
  // The marks go whatever happens below.
  struct unmark {
    flow_grid& flow;
    const basin_extent& basin;
    ~unmark() { clear_marks(flow, basin); }
  } unmark_at_end{flow, basin};
  row.text[cells] = std::to_string(basin.cells);
  if (basin.cells < 2) {
    row.refusal = "the outlet drains no other cell: no flow path to measure";
    return true;
  }
  const std::vector<std::size_t> path = flow_path(flow, basin);
  const ten_eighty_five measured = measure_path(flow, session.dem.z, path);
  const double metres = frame.metres_per_unit;
  const double feet_per_z = session.request.z_units == vertical_unit::foot ? 1.0 : 1.0 / international_foot;
  const double miles = measured.length * metres / metres_per_mile;
  const double square_miles =
      static_cast<double>(basin.cells) * (frame.dx * metres) * (frame.dy * metres) / (metres_per_mile * metres_per_mile);
  const double feet_per_mile = (measured.z85 - measured.z10) * feet_per_z / (0.75 * miles);
  const float area_value = static_cast<float>(square_miles);
  const float slope_value = static_cast<float>(feet_per_mile);
  row.text[path_miles] = shortest_text(miles);
  row.text[area] = shortest_text(area_value);
  row.text[slope] = shortest_text(slope_value);

  float precip_value = std::numeric_limits<float>::quiet_NaN();
  if (session.precip) {
    double mean = 0;
    std::uint64_t missing = 0;
    if (!session.precip->mean(flow, basin, mean, missing, session.error)) {
      session.error = about_file(session.request.precip, session.error);
      return false;
    }
    if (missing > 0) {
      row.refusal = "the precipitation raster has no value at " + std::to_string(missing) + " of the basin's " +
                    std::to_string(basin.cells) + " cells";
      return true;
    }
    precip_value = static_cast<float>(mean);
    row.text[precip] = shortest_text(precip_value);
  }

  std::optional<long long> region_number;
  region_shares shares{};
  bool across = false;
  if (session.regions) {
    std::array<std::uint64_t, 3> counts{};
    if (!session.regions->count(flow, basin, frame, counts, session.error)) {
      session.error = about_file(session.request.regions, session.error);
      return false;
    }
    for (int r = 0; r < 3; ++r) {
      if (counts[r] == basin.cells) region_number = r + 1;
    }
    if (!region_number) {
      if (counts[0] + counts[1] + counts[2] == 0) {
        row.refusal = "the basin lies outside every region of " + session.request.regions;
        return true;
      }
      // Each share as the batch reads its column: the 32-bit value of the
      // shortest text written.
      across = true;
      for (int r = 0; r < 3; ++r) {
        const float share = static_cast<float>(100.0 * static_cast<double>(counts[r]) / static_cast<double>(basin.cells));
        shares[r] = share;
        row.text[pct1 + r] = shortest_text(share);
      }
    }
  } else {
    region_number = *session.request.region;
  }
  if (region_number) row.text[region] = std::to_string(*region_number);

  estimate_options options;
  options.extrapolate = session.request.extrapolate;
  estimate_numbers(region_number, area_value, slope_value, precip_value, across ? &shares : nullptr, options,
                   session.outcome);
  session.estimated = true;

  if (session.geojson) {
    basin_drawing drawing;
    drawing.site_id = std::string(id);
    drawing.area = area_value;
    drawing.slope = slope_value;
    drawing.path_miles = miles;
    drawing.path = path;
    drawing.row10 = measured.row10;
    drawing.column10 = measured.column10;
    drawing.row85 = measured.row85;
    drawing.column85 = measured.column85;
    if (!session.geojson->add(flow, basin, frame, drawing, session.error)) {
      session.error = about_file(session.request.geojson, session.error);
      return false;
    }
  }
  return true;
}

void write_row(result_writer& writer, const basin_session& session, const point_fields& row) {
  std::array<std::string_view, basin_columns.size()> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = row.text[i];
  if (!row.refusal.empty() || !session.estimated) {
    writer.row(fields, row_report{nullptr, row.refusal, {}});
    return;
  }
  const site_outcome& outcome = session.outcome;
  writer.row(fields, row_report{outcome.estimated ? &outcome.results : nullptr, outcome.status, outcome.note,
                                outcome.p_zero});
}

// The points file, with the rows already answered handed on before each
// read of it, so that they never wait for points slow to come (a pipe).
class flushing_input final : public input_device {
 public:
  flushing_input(input_device& source, output_buffer& out) : source_(source), out_(out) {}
  long read(char* into, std::size_t most) override {
    out_.flush();
    return source_.read(into, most);
  }

 private:
  input_device& source_;
  output_buffer& out_;
};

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
                                                  "--output", "--column", "--max-line"};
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
      if (before == name && name != "--column") {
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
    } else if (name == "--column") {
      if (std::string problem = request.columns.take(value); !problem.empty()) {
        message = "--column: " + problem;
        return false;
      }
    } else if (name == "--max-line") {
      if (std::optional<std::string> problem = check_size(value)) {
        message = "--max-line: " + *problem;
        return false;
      }
      request.max_line = *size_named(value);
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
  if (std::string conflict = request.columns.conflict(); !conflict.empty()) {
    message = "--column: " + conflict;
    return false;
  }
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
  if (help) {
    descriptor_output out(1);
    std::size_t done = 0;
    const std::string_view text = basin_help;
    if (!out.write(text.data(), text.size(), done) || ::close(1) != 0) {
      write_error_line(std::string("write error: ") + std::strerror(out.error != 0 ? out.error : errno));
      return 1;
    }
    return 0;
  }

  // SIGINT, SIGTERM, SIGHUP: the run ends, by that signal, after the
  // conditioning or the point at hand, with every row so far written (and
  // -o's file not kept); a second one ends it at once.
  catch_stop_signals();
  gdal_errors errors;
  basin_session session{request, {}, {}, {}, {}, {}, {}, {}, false, {}};
  std::string error;
  if (!read_elevations(request.dem, session.dem, session.frame, error)) {
    write_error_line(about_file(request.dem, error));
    return 1;
  }
  if (::isatty(2) == 1) {
    write_error_line(request.dem + ": conditioning " + std::to_string(session.frame.width) + " x " +
                     std::to_string(session.frame.height) + " cells");
  }
  session.flow = condition(session.dem);
  if (!request.precip.empty()) {
    session.precip = std::make_unique<precip_grid>();
    if (!session.precip->open(request.precip, session.frame, error)) {
      write_error_line(about_file(request.precip, error));
      return 1;
    }
  }
  if (!request.regions.empty()) {
    session.regions = std::make_unique<region_layer>();
    if (!session.regions->open(request.regions, request.region_field, error)) {
      write_error_line(about_file(request.regions, error));
      return 1;
    }
  }
  int points_fd = -1;
  if (!request.points.empty()) {
    points_fd = request.points == "-" ? 0 : ::open(request.points.c_str(), O_RDONLY | O_CLOEXEC);
    if (points_fd < 0) {
      write_error_line(request.points + ": cannot open: " + std::strerror(errno));
      return 1;
    }
  }
  if (!request.geojson.empty()) {
    session.geojson = std::make_unique<basin_geojson>();
    if (!session.geojson->create(request.geojson, session.frame, error)) {
      write_error_line(about_file(request.geojson, error));
      return 1;
    }
  }

  // -o FILE appears only whole: written under a temporary name and kept at
  // the end; every way out before that leaves an earlier FILE as it was.
  const bool to_file = !request.output.empty() && request.output != "-";
  output_file results;
  if (to_file) {
    if (const int failed = results.open(request.output); failed != 0) {
      write_error_line(request.output + ": cannot open: " + std::strerror(failed));
      return 1;
    }
  }
  descriptor_output output(to_file ? results.fd() : 1);
  output_buffer out(output);
  const auto end_if_stopped = [&] {
    const int number = *stop_signal();
    if (number == 0) return;
    if (to_file) {
      results.discard();
    } else {
      out.flush();
    }
    end_by_signal(number);
  };
  end_if_stopped();
  std::unique_ptr<result_writer> writer;
  if (request.format == batch_format::jsonl) {
    writer = std::make_unique<jsonl_results>(out);
  } else {
    writer = std::make_unique<csv_results>(out);
  }
  std::vector<std::string> names(basin_columns.begin(), basin_columns.end());
  point_fields row;
  int status = 0;

  if (request.at) {
    double px = request.at->first, py = request.at->second;
    if (request.at_lonlat && !from_lonlat(session.frame, request.at->first, request.at->second, px, py, error)) {
      write_error_line(error);
      return 1;
    }
    if (!answer_point(session, {}, px, py, row)) {
      write_error_line(session.error);
      return 1;
    }
    if (!row.refusal.empty()) {
      write_error_line(request.dem + ": " + row.refusal);
      return 1;
    }
    writer->header(names);
    write_row(*writer, session, row);
  } else {
    descriptor_input input(points_fd, stop_wake());
    flushing_input flushing(input, out);
    points_reader points(flushing, request.delimiter, &request.columns, request.max_line);
    point_row point;
    writer->header(names);
    for (;;) {
      const points_status read = points.next(point);
      end_if_stopped();
      if (read == points_status::end) break;
      if (read == points_status::file_error || read == points_status::read_error) {
        out.flush();
        write_error_line(at_line(request.points == "-" ? std::string_view("(standard input)") : request.points,
                                 points.line()) +
                         (read == points_status::file_error ? points.message()
                                                            : std::string("cannot read: ") + std::strerror(input.error)));
        status = 1;
        break;
      }
      if (!point.refusal.empty()) {
        for (std::string& text : row.text) text.clear();
        row.text[site_id] = point.site_id;
        row.text[x] = point.x_text;
        row.text[y] = point.y_text;
        row.refusal = point.refusal;
        session.estimated = false;
      } else if (!answer_point(session, point.site_id, point.x, point.y, row)) {
        out.flush();
        write_error_line(session.error);
        return 1;
      }
      write_row(*writer, session, row);
      if (out.failed()) break;
    }
    if (points_fd > 0) ::close(points_fd);
  }

  if (session.geojson && !session.geojson->close(error)) {
    out.flush();
    write_error_line(about_file(request.geojson, error));
    return 1;
  }
  const std::string cannot_write = to_file ? request.output + ": cannot write: " : std::string("cannot write the results: ");
  if (!out.flush()) {
    write_error_line(cannot_write + std::strerror(output.error));
    return 1;
  }
  if (status != 0) return status;
  // Keep the file, or end by a signal that came first: not both.
  hold_stop_signals(true);
  end_if_stopped();
  const int closed = to_file ? results.keep() : ::close(1) != 0 && errno != EINTR ? errno : 0;
  hold_stop_signals(false);
  end_if_stopped();
  if (closed != 0) {
    write_error_line(cannot_write + std::strerror(closed));
    return 1;
  }
  return 0;
}
