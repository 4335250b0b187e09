/*
 * Answers requests under the map's path and hands other paths to rest_. A worker thread runs
 * prepare, which opens the session, builds what the answers draw from and then moves phase_ from
 * conditioning to ready or failed; handlers load phase_ before they touch those results. Tiles are
 * rendered on demand and kept in a cache under tiles_mutex_. Basin and points requests take turns
 * under basin_mutex_, because they share the session, the sketch and the region in basin_. The
 * worker must be joined through finish before the service goes away.
 */
#include "basin/map_service.h"

#include <ogr_srs_api.h>

#include <vector>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "basin/basin_messages.h"
#include "basin/basin_row.h"
#include "basin/conditioning.h"
#include "basin/file_checksum.h"
#include "basin/gdal_sources.h"
#include "basin/map_answers.h"
#include "basin/map_sites.h"
#include "basin/png_image.h"
#include "basin/region_outlines.h"
#include "io/memory_devices.h"
#include "site/csv_writer.h"
#include "site/jsonl_writer.h"
#include "table/output_buffer.h"

namespace {

constexpr std::string_view map_path = "/api/v1/map";
constexpr std::string_view png_type = "image/png";
// The rendered tiles kept, at most, in bytes of PNG.
constexpr std::size_t most_tile_bytes = std::size_t{64} << 20;

// Leaves the other fields of `out` alone, so a header such as allow can be set before the call.
void refuse(http_answer& out, unsigned status, std::string_view message, std::string_view parameter = {}) {
  out.status = status;
  out.content_type = json_type;
  out.body = error_body(message, parameter);
}

void refuse_busy(http_answer& out, std::string_view why) {
  refuse(out, 503, why);
  out.retry_after = "1";
}

// The coordinate system's name, as its WKT gives it.
std::string system_name(const std::string& wkt) {
  OGRSpatialReferenceH system = OSRNewSpatialReference(wkt.c_str());
  if (system == nullptr) return {};
  const char* name = OSRGetName(system);
  // The name belongs to the reference, so it is copied before the reference is destroyed.
  std::string text = name != nullptr ? name : "";
  OSRDestroySpatialReference(system);
  return text;
}

// The ground area of a cell in square metres: a middle row's where the
// frame has ground rows, else dx by dy in its metres.
double cell_square_metres(const grid_frame& frame) {
  if (!frame.ground.empty()) return frame.ground.area[frame.ground.area.size() / 2];
  return frame.dx * frame.metres_per_unit * frame.dy * frame.metres_per_unit;
}

// Points across the raster, corners included, as the page interpolates
// the cursor's longitude and latitude between them.
constexpr int lattice_steps = 8;

// {"steps":8,"lonlat":[[lon,lat],...]}: the (steps + 1)^2 points of the
// lattice over the raster's extent, row by row from the north-west corner;
// empty where they cannot be transformed.
std::string lonlat_lattice(const grid_frame& frame) {
  std::vector<double> xs, ys;
  for (int r = 0; r <= lattice_steps; ++r) {
    for (int c = 0; c <= lattice_steps; ++c) {
      // Multiplying as double before dividing keeps points that fall inside a cell: 1,001 columns
      // put step 4 at column 500.5.
      xs.push_back(frame.x_of(static_cast<double>(frame.width) * c / lattice_steps));
      ys.push_back(frame.y_of(static_cast<double>(frame.height) * r / lattice_steps));
    }
  }
  gdal_errors errors;
  auto transform = static_cast<OGRCoordinateTransformationH>(lonlat_transformation(frame, true));
  if (transform == nullptr) return {};
  // Converts both lists in place and reports failure if even one point fails, so the page gets a
  // whole lattice or none.
  const bool done = OCTTransform(transform, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr) != 0;
  OCTDestroyCoordinateTransformation(transform);
  if (!done) return {};
  std::string text = "{\"steps\":" + std::to_string(lattice_steps) + ",\"lonlat\":[";
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) text += ',';
    text += '[' + shortest_text(xs[i]) + ',' + shortest_text(ys[i]) + ']';
  }
  return text + "]}";
}

// [{"role":"dem","name":"dem.tif","crc32":"cbf43926"},...]: the files of
// the command line the figures come from, each with its checksum (null
// where it cannot be read as a plain file).
std::string files_member(const basin_request& request) {
  std::string text = "[";
  for (const auto& [role, path] : {std::pair<std::string_view, const std::string&>{"dem", request.dem},
                                   {"precip", request.precip},
                                   {"regions", request.regions}}) {
    // Options that were not given have empty paths and get no entry.
    if (path.empty()) continue;
    const std::string crc = file_crc32(path);
    if (text.size() > 1) text += ',';
    text += "{\"role\":\"" + std::string(role) + "\",\"name\":" + json_string(path) +
            ",\"crc32\":" + (crc.empty() ? std::string("null") : json_string(crc)) + '}';
  }
  return text + ']';
}

}  // namespace

// basin_ is a working copy whose region answer_basin overwrites for a click, while request_ keeps
// what the command line said. The session is built on the copy.
map_service::map_service(const map_request& request) : request_(request), basin_(request.basin), session_(basin_) {
  // Requests in line hold their server thread while they wait for basin_mutex_. Half the threads
  // may do so, which leaves the rest for tiles and metadata: 8 threads allow 4, and 1 thread still
  // allows 1.
  waiting_limit_ = std::max(1u, request.server.threads / 2);
}

// Destroying a thread that is still joinable would end the program, so the join happens here if
// the caller has not done it.
map_service::~map_service() { finish(); }

void map_service::finish() {
  // The test makes a second call, or a call on a service that was never started, do nothing.
  if (worker_.joinable()) worker_.join();
}

void map_service::start(std::function<void(const std::string&)> failed) {
  // To be called once: assigning over a thread that is still joinable ends the program. The
  // callback is moved into the thread's own closure, so it outlives this call.
  worker_ = std::thread([this, failed = std::move(failed)] { prepare(failed); });
}

void map_service::prepare(const std::function<void(const std::string&)>& failed) {
  gdal_errors errors;
  // Set before the session opens, so that answer_metadata can report the step while the work goes
  // on.
  session_.step = &step_;
  // A preview that cannot be read is no failure here: the map goes without one, and open_session
  // decides whether the raster is usable. A factor of 1 means no cells were read, so there is
  // nothing to draw.
  if (read_preview(basin_.dem, preview_side, preview_).empty() && preview_.factor > 1) {
    static const std::vector<std::uint32_t> no_streams;
    // There is no flow yet, hence the empty stream list. A preview cell spans `factor` raster
    // cells each way, so 10 m cells at factor 4 are shaded as 40 m ones.
    preview_relief_ =
        std::make_unique<relief_source>(relief_source{preview_.z, no_streams, preview_.width, preview_.height, 1, 0, 0,
                                                      preview_.dx_metres * static_cast<double>(preview_.factor),
                                                      preview_.dy_metres * static_cast<double>(preview_.factor), 1});
    elevation_range(preview_.z, preview_relief_->low, preview_relief_->high);
    // Raised after the elevation range is set, because request threads draw from preview_relief_
    // once they see it.
    preview_ready_ = true;
  }
  std::string why = open_session(session_);
  if (why.empty() && !basin_.regions.empty()) {
    // The outlines need the session's frame, so they come after the raster has been opened.
    if (std::string problem = region_outlines(basin_.regions, basin_.region_field, session_.frame, regions_geojson_);
        !problem.empty()) {
      why = about_file(basin_.regions, std::move(problem));
    }
  }
  if (!why.empty()) {
    // The reason is stored before the phase, because handlers read failure_ as soon as they see
    // failed. The callback comes last, when requests can already be told why.
    failure_ = why;
    phase_ = phase::failed;
    failed(why);
    return;
  }
  const grid_frame& frame = session_.frame;
  stream_area_ = request_.stream_area ? *request_.stream_area : default_stream_area();
  // With ground rows the flow's cell sizes are taken as they are; otherwise they are scaled to
  // metres, so 30 units of 0.3048 m become 9.144 m.
  const double metres = frame.ground.empty() ? frame.metres_per_unit : 1.0;
  relief_ = std::make_unique<relief_source>(relief_source{session_.dem.z, session_.flow.accumulation, frame.width,
                                                          frame.height,
                                                          stream_threshold(stream_area_, cell_square_metres(frame))});
  elevation_range(session_.dem.z, relief_->low, relief_->high);
  relief_->dx_metres = session_.flow.dx * metres;
  relief_->dy_metres = session_.flow.dy * metres;
  relief_->z_metres = session_.feet_per_z * international_foot;
  lonlat_lattice_ = lonlat_lattice(frame);
  files_ = files_member(basin_);
  // Points answered from here on leave their drawing in sketch_, where answer_basin picks it up.
  session_.sketch = &sketch_;
  // Stored last: a handler that sees ready reads relief_, files_ and the other results without a
  // lock, so nothing they use may be set up after this line.
  phase_ = phase::ready;
}

bool map_service::streams(const request_view& request) const { return rest_.streams(request); }

stream_plan map_service::plan_stream(const request_view& request) const { return rest_.plan_stream(request); }

void map_service::answer(const request_view& request, std::string_view body, http_answer& out) const {
  const std::string_view path = request.path;
  // The slash in the prefix keeps a path such as /api/v1/mapping with rest_.
  if (path != map_path && !path.starts_with(std::string(map_path) + "/")) return rest_.answer(request, body, out);
  out = http_answer{};
  // Taken before the method check below, since points accept POST and would be refused there.
  if (path == std::string(map_path) + "/points") return answer_points(request, body, out);
  if (request.method != "GET" && request.method != "HEAD") {
    out.allow = "GET, HEAD";
    return refuse(out, 405, std::string(request.method) + " is not allowed on " + std::string(path) + ": GET, HEAD");
  }
  // The offset skips the slash after the map's path. For the bare path it would lie one past the
  // end, where substr throws, so it is capped at the path's length and gives an empty resource.
  answer_map(path.substr(std::min(path.size(), map_path.size() + 1)), request, out);
}

void map_service::answer_map(std::string_view resource, const request_view& request, http_answer& out) const {
  // Loaded once, so that the tests below agree even if the worker changes the phase in the
  // meantime.
  const phase now = phase_.load();
  if (resource.empty()) return answer_metadata(out);
  // Unknown names are refused before the phase is looked at, so they get 404 during conditioning
  // rather than a 503 that invites another try.
  if (resource != "basin" && resource != "regions" && !resource.starts_with("tiles/")) {
    return refuse(out, 404, "no such resource: " + std::string(request.path));
  }
  if (now == phase::failed) return refuse(out, 500, failure_);
  if (now == phase::conditioning) {
    // 6 is the length of "tiles/". A tile that the preview cannot give falls through to the 503
    // below, and the client can ask again.
    if (resource.starts_with("tiles/") && request.query.empty() && answer_preview_tile(resource.substr(6), out)) return;
    return refuse_busy(out, "the elevation model is being conditioned");
  }
  if (resource == "basin") return answer_basin(request, out);
  if (!request.query.empty()) return refuse(out, 400, "the map's " + std::string(resource) + " takes no parameters");
  if (resource == "regions") {
    if (basin_.regions.empty()) return refuse(out, 404, "no regions layer: the service was started without --regions");
    out.content_type = "application/geo+json";
    out.body = regions_geojson_;
    return;
  }
  answer_tile(resource.substr(6), out);
}

void map_service::answer_metadata(http_answer& out) const {
  out.content_type = json_type;
  const phase now = phase_.load();
  out.body = "{\"state\":";
  out.body += now == phase::ready ? "\"ready\"" : now == phase::failed ? "\"failed\"" : "\"conditioning\"";
  if (now == phase::failed) out.body += ",\"error\":" + json_string(failure_);
  if (now == phase::conditioning) {
    constexpr std::string_view steps[] = {"reading the elevations", "filling the depressions", "directing the flow",
                                          "accumulating the flow", "opening the other files"};
    // Stops the build if a start step is added without its words here.
    static_assert(std::size(steps) == static_cast<std::size_t>(start_step::steps));
    // Counted from 0 inside and from 1 in the answer: step 2 is told as 3, "directing the flow".
    // The cap below keeps the index within the list.
    const auto step = static_cast<std::size_t>(step_.load());
    out.body += ",\"step\":" + std::to_string(step + 1) + ",\"steps\":" + std::to_string(std::size(steps)) +
                ",\"doing\":" + json_string(steps[std::min(step, std::size(steps) - 1)]);
    if (preview_ready_) {
      // What the preview can show: the raster's place, and its tiles down to
      // a pixel of `factor` cells.
      answer_frame(preview_.frame, out);
      out.body += ",\"cell_metres\":[" + shortest_text(preview_.dx_metres) + ',' + shortest_text(preview_.dy_metres) +
                  "],\"preview_zoom\":" + std::to_string(top_zoom(preview_.width, preview_.height));
    }
  }
  // Until the phase is ready the worker may still be writing the session and relief_ may be null,
  // so the object is closed here without reading them.
  if (now != phase::ready) {
    out.body += "}\n";
    return;
  }
  const grid_frame& frame = session_.frame;
  out.body += ",\"dem\":" + json_string(basin_.dem);
  out.body += ",\"precip\":" + (basin_.precip.empty() ? std::string("null") : json_string(basin_.precip));
  out.body += ",\"regions\":" + (basin_.regions.empty() ? std::string("null") : json_string(basin_.regions));
  out.body += ",\"region\":" + (basin_.region ? std::to_string(*basin_.region) : std::string("null"));
  answer_frame(frame, out);
  out.body += ",\"cell_metres\":[" + shortest_text(relief_->dx_metres) + ',' + shortest_text(relief_->dy_metres) + ']';
  out.body += ",\"lonlat_lattice\":" + (lonlat_lattice_.empty() ? std::string("null") : lonlat_lattice_);
  // As the float it was typed or set as: 0.52, not 0.5199999809265137.
  out.body += ",\"stream_area\":" + shortest_text(static_cast<float>(stream_area_));
  out.body += ",\"stream_cells\":" + std::to_string(relief_->stream_cells);
  out.body += ",\"files\":" + files_ + "}\n";
}

// The raster's system, size, corner, cells, extent and tiling.
void map_service::answer_frame(const grid_frame& frame, http_answer& out) const {
  const auto number = [](double value) { return shortest_text(value); };
  // Members are written with a leading comma, so the caller must already have put one in the
  // object.
  out.body += ",\"system\":" + json_string(system_name(frame.wkt));
  out.body += ",\"width\":" + std::to_string(frame.width) + ",\"height\":" + std::to_string(frame.height);
  out.body += ",\"x0\":" + number(frame.x0) + ",\"y0\":" + number(frame.y0);
  out.body += ",\"dx\":" + number(frame.dx) + ",\"dy\":" + number(frame.dy);
  // West, south, east, north: a corner at 500000, 4100000 with 1,000 by 800 cells of 10 gives
  // [500000,4092000,510000,4100000].
  out.body += ",\"extent\":[" + number(frame.x0) + ',' + number(frame.y_of(static_cast<double>(frame.height))) + ',' +
              number(frame.x_of(static_cast<double>(frame.width))) + ',' + number(frame.y0) + ']';
  out.body += ",\"tile_size\":" + std::to_string(tile_pixels);
  out.body += ",\"top_zoom\":" + std::to_string(top_zoom(frame.width, frame.height));
}

// A tile of the preview while the raster is conditioned, never kept (the
// streams come once it is); false when there is none to draw.
bool map_service::answer_preview_tile(std::string_view name, http_answer& out) const {
  if (!preview_ready_) return false;
  const std::optional<tile_name> tile = read_tile_name(name);
  // Tested against the preview's smaller size, so deeper zooms give false and not 404: such a tile
  // may exist once the whole raster is ready.
  if (!tile || !tile_on_raster(preview_.width, preview_.height, tile->zoom, tile->column, tile->row)) return false;
  out.content_type = png_type;
  out.body = encode_png(tile_pixels, tile_pixels, render_tile(*preview_relief_, tile->zoom, tile->column, tile->row));
  return true;
}

void map_service::answer_tile(std::string_view name, http_answer& out) const {
  const std::optional<tile_name> tile = read_tile_name(name);
  const grid_frame& frame = session_.frame;
  if (!tile) return refuse(out, 404, "no such tile: " + std::string(name) + " (tiles are Z/X/Y.png)");
  if (!tile_on_raster(frame.width, frame.height, tile->zoom, tile->column, tile->row)) {
    return refuse(out, 404,
                  "no such tile: " + std::string(name) + " is off the raster (zoom 0 to " +
                      std::to_string(top_zoom(frame.width, frame.height)) + ")");
  }
  // The name can serve as the key because read_tile_name refuses leading zeros, so a tile has a
  // single spelling.
  const std::string key(name);
  out.content_type = png_type;
  out.cacheable = true;
  {
    // Held for the lookup alone. Rendering runs unlocked, so a slow tile does not hold up others,
    // at the price that two requests may draw the same tile at once.
    const std::lock_guard lock(tiles_mutex_);
    if (const auto found = tiles_.find(key); found != tiles_.end()) {
      out.body = found->second;
      return;
    }
  }
  out.body = encode_png(tile_pixels, tile_pixels, render_tile(*relief_, tile->zoom, tile->column, tile->row));
  const std::lock_guard lock(tiles_mutex_);
  // The cache is emptied whole when the next tile would pass the limit of 67,108,864 bytes: with
  // 67,100,000 held, a tile of 20,000 clears it and is then the one entry.
  if (tile_bytes_ + out.body.size() > most_tile_bytes) {
    tiles_.clear();
    tile_bytes_ = 0;
  }
  // If another request stored the same tile first, emplace changes nothing and its bytes are not
  // counted twice.
  if (tiles_.emplace(key, out.body).second) tile_bytes_ += out.body.size();
}

namespace {

// The rows of `row` as the basin command writes them: CSV, or one JSON
// Lines object without its line feed.
std::string written_row(const point_fields& row, bool jsonl) {
  memory_output bytes;
  {
    output_buffer out(bytes, 4096);
    std::unique_ptr<result_writer> writer;
    if (jsonl) {
      writer = std::make_unique<jsonl_results>(out);
    } else {
      writer = std::make_unique<csv_results>(out);
    }
    writer->header(row_columns({}));
    write_row(*writer, row);
    // Moves what is still in the buffer into `bytes`. The inner block then ends the writer and the
    // buffer before the bytes are taken away.
    out.flush();
  }
  if (jsonl && !bytes.bytes.empty() && bytes.bytes.back() == '\n') bytes.bytes.pop_back();
  return std::move(bytes.bytes);
}

// Members of a JSON object naming points in longitude and latitude:
// "point_lonlat":[lon,lat],...; empty where PROJ has no way there.
struct named_point {
  std::string_view name;
  double x, y;
};
std::string lonlat_members(const grid_frame& frame, std::initializer_list<named_point> points) {
  gdal_errors errors;
  auto transform = static_cast<OGRCoordinateTransformationH>(lonlat_transformation(frame, true));
  if (transform == nullptr) return {};
  std::string text;
  for (const named_point& point : points) {
    double lon = point.x, lat = point.y;
    // A point that fails is left out and the others still go in. The comma below depends on the
    // text so far, so a skipped first point leaves no stray comma.
    if (OCTTransform(transform, 1, &lon, &lat, nullptr) == 0) continue;
    if (!text.empty()) text += ',';
    text += '"' + std::string(point.name) + "\":[" + shortest_text(lon) + ',' + shortest_text(lat) + ']';
  }
  OCTDestroyCoordinateTransformation(transform);
  return text;
}

// Counts a request among those waiting for the grid while it lives.
class in_line {
 public:
  // fetch_add returns the count before this request: with a limit of 4, a count of 3 is admitted
  // and 4 is not. Being atomic, it cannot let two requests take the last place.
  in_line(std::atomic<unsigned>& count, unsigned limit) : count_(count), admitted_(count.fetch_add(1) < limit) {}
  // Refused requests were counted too, so they are taken off as well.
  ~in_line() { count_.fetch_sub(1); }
  // A copy would lower the count a second time when destroyed.
  in_line(const in_line&) = delete;
  in_line& operator=(const in_line&) = delete;
  bool admitted() const { return admitted_; }

 private:
  std::atomic<unsigned>& count_;
  bool admitted_;
};

}  // namespace

void map_service::answer_basin(const request_view& request, http_answer& out) const {
  basin_query query;
  std::string parameter;
  if (std::string why = read_basin_query(request.query, query, parameter); !why.empty()) {
    return refuse(out, 400, why, parameter);
  }
  // Asks request_ and not basin_, whose region may be left over from an earlier click.
  if (query.region && (request_.basin.region || !basin_.regions.empty())) {
    return refuse(out, 400, "region: the service's --regions or --region decides the region", "region");
  }
  if (!query.region && !request_.basin.region && basin_.regions.empty()) {
    return refuse(out, 400, "region: missing: region=N (the service was started without --regions or --region)",
                  "region");
  }
  // Taken before the lock, so that requests waiting for it are counted, the running one included.
  // It is released after the lock, since locals are destroyed in reverse order.
  const in_line place(waiting_, waiting_limit_);
  if (!place.admitted()) return refuse_busy(out, "too many basins asked for at once: try again in a moment");
  const std::lock_guard lock(basin_mutex_);
  const grid_frame& frame = session_.frame;
  // The zeros are placeholders for a query in lon and lat, and from_lonlat replaces them.
  double x = query.x.value_or(0), y = query.y.value_or(0);
  if (query.lon) {
    if (std::string why = from_lonlat(frame, *query.lon, *query.lat, x, y); !why.empty()) return refuse(out, 422, why);
    // Tested here as well as below so that the message speaks of the longitude and latitude the
    // client sent.
    if (!on_raster(frame, x, y))
      return refuse(out, 404, basin_.dem + ": " + outside_lonlat_words(frame, *query.lon, *query.lat));
  }
  if (!on_raster(frame, x, y)) return refuse(out, 404, basin_.dem + ": " + outside_words(frame, x, y));
  // Stays in basin_ after this request. A later click cannot pick it up unseen, because a service
  // without its own region demands one in the query.
  if (query.region) basin_.region = query.region;
  point_fields row;
  // Cleared so that the drawing of an earlier point is not taken for this one's.
  sketch_.drawn = false;
  if (std::string why = answer_point(session_, {}, x, y, {}, row); !why.empty()) return refuse(out, 500, why);
  // Set apart from the failure above: the work ran, but this point is refused, so the answer is
  // 422 and not 500.
  if (!row.refusal.empty()) return refuse(out, 422, basin_.dem + ": " + row.refusal);
  out.content_type = json_type;
  // The outlet is a cell index counted row by row, and 0.5 moves to the cell's centre: index 2,345
  // in 1,000 columns is column 345.5, row 2.5.
  const double outlet_x = frame.x_of(static_cast<double>(sketch_.outlet % frame.width) + 0.5);
  const double outlet_y = frame.y_of(static_cast<double>(sketch_.outlet / frame.width) + 0.5);
  std::string more = lonlat_members(frame, {{"point_lonlat", x, y}, {"outlet_lonlat", outlet_x, outlet_y}});
  std::string report;
  append_report(row.estimated ? &row.outcome.results : nullptr, report);
  // The report starts with a comma, which is dropped when no point comes before it.
  more += more.empty() ? report.substr(1) : report;
  out.body = basin_body(written_row(row, false), written_row(row, true), sketch_, frame, x, y, more);
}

void map_service::answer_points(const request_view& request, std::string_view body, http_answer& out) const {
  if (request.method != "POST") {
    out.allow = "POST";
    return refuse(out, 405, std::string(request.method) + " is not allowed on " + std::string(request.path) + ": POST");
  }
  const phase now = phase_.load();
  if (now == phase::failed) return refuse(out, 500, failure_);
  if (now == phase::conditioning) return refuse_busy(out, "the elevation model is being conditioned");
  sites_format format = sites_format::csv;
  // The whole query is compared, so format=csv with anything added is refused.
  if (request.query == "format=geojson") {
    format = sites_format::geojson;
  } else if (!request.query.empty() && request.query != "format=csv") {
    return refuse(out, 400, "the map's points take format=csv or format=geojson", "format");
  }
  // Shares its count with answer_basin, so the limit covers both kinds of request together.
  const in_line place(waiting_, waiting_limit_);
  if (!place.admitted()) return refuse_busy(out, "too many basins asked for at once: try again in a moment");
  const std::lock_guard lock(basin_mutex_);
  // The answer is written straight into out.body; on failure refuse replaces whatever was put
  // there.
  if (std::string why = answer_sites(session_, body, format, out.body); !why.empty()) return refuse(out, 400, why);
  out.content_type = format == sites_format::csv ? "text/csv; charset=utf-8" : "application/geo+json";
}
