/*
 * Runs a points file held in memory through the session, one point at a time, and returns either
 * the CSV text or the GeoJSON layer filled along the way. The CSV rows are produced in both cases;
 * for GeoJSON they are dropped and the body comes from a GDAL memory file. The session's layers
 * are swapped for the length of the call, so two calls on one session must not overlap.
 */
#include "basin/map_sites.h"

#include <gdal.h>
#include <cpl_vsi.h>

#include <atomic>
#include <memory>
#include <utility>

#include "basin/basin_layers.h"
#include "basin/basin_row.h"
#include "basin/points_reader.h"
#include "cli/error_line.h"
#include "io/memory_devices.h"
#include "site/csv_writer.h"
#include "table/output_buffer.h"

namespace {

// Puts the session's file of --basin back as it was when the answer ends.
class borrowed_layers {
 public:
  // The new layers go in and the old come out in one exchange. For CSV the new pointer is null,
  // which keeps the points out of the session's own file of --basin.
  borrowed_layers(basin_session& session, std::unique_ptr<basin_layers> layers)
      : session_(session), kept_(std::exchange(session.layers, std::move(layers))) {}
  ~borrowed_layers() { session_.layers = std::move(kept_); }
  borrowed_layers(const borrowed_layers&) = delete;
  borrowed_layers& operator=(const borrowed_layers&) = delete;

 private:
  basin_session& session_;
  std::unique_ptr<basin_layers> kept_;
};

// A name of GDAL's memory files, one for each answer: two answers never
// share a file, even from two services.
std::string memory_file_name() {
  static std::atomic<unsigned long> made{0};
  return "/vsimem/q7est-sites-" + std::to_string(made.fetch_add(1)) + ".geojson";
}

// The bytes of a memory file, which is then removed.
std::string take_memory_file(const std::string& name) {
  vsi_l_offset length = 0;
  // FALSE leaves the buffer with GDAL's file, so the bytes are copied before the unlink frees
  // them. A name with no file gives null, hence an empty string.
  GByte* data = VSIGetMemFileBuffer(name.c_str(), &length, FALSE);
  std::string bytes = data != nullptr ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
  VSIUnlink(name.c_str());
  return bytes;
}

std::string points_problem(const points_reader& points, record_status read) {
  return at_line("points", points.error_line()) +
         (read == record_status::file_error ? points.error_message() : std::string("cannot read"));
}

// Each point of the file answered into `writer`, the header once the file's
// own is read; why the file cannot be read on, or empty.
std::string answer_each(basin_session& session, points_reader& points, result_writer& writer) {
  point_row point;
  point_fields row;
  bool started = false;
  for (;;) {
    const record_status read = points.next(point);
    // The reader takes in the header during the first next(), so this is tested after the call and
    // before the end of the file is acted on: a file with a header and no points still gets its
    // header row, while a refused header writes nothing.
    if (!started && points.header_read()) {
      started = true;
      writer.header(row_columns(points.extra_names()));
      if (session.layers) {
        if (std::string why = session.layers->start(session.frame, basin_feature_fields(points.extra_names()));
            !why.empty()) {
          return why;
        }
      }
    }
    if (read == record_status::end) return {};
    if (read == record_status::file_error || read == record_status::read_failed) return points_problem(points, read);
    if (!point.refusal.empty()) {
      // A point the reader refused still gets its row, so the rows keep step with the file's
      // points. A message from answer_point, by contrast, ends the whole answer.
      refuse_read_point(point, row);
    } else if (std::string why = answer_point(session, point.site_id, point.x, point.y, point.extras, row);
               !why.empty()) {
      return why;
    }
    write_row(writer, row);
  }
}

}  // namespace

std::string answer_sites(basin_session& session, std::string_view points, sites_format format, std::string& body) {
  const basin_request& request = session.request;
  const std::string file = format == sites_format::geojson ? memory_file_name() : std::string();
  auto layers = format == sites_format::geojson ? std::make_unique<basin_layers>() : nullptr;
  if (layers) {
    if (std::string why = layers->create(file, session.frame, basin_format::geojson, request.keep_crs); !why.empty()) {
      return why;
    }
  }
  // Swapped in only after create() has succeeded, so a failure there returns with the session
  // untouched; from here on each return restores it.
  const borrowed_layers borrowed(session, std::move(layers));
  memory_input input{std::string(points)};
  points_reader reader(input, request.delimiter, &request.columns, request.max_line, basin_reserved);
  memory_output bytes;
  std::string why;
  {
    // The buffer is flushed and gone before the bytes beneath it are moved out.
    output_buffer out(bytes, 4096);
    csv_results writer(out);
    why = answer_each(session, reader, writer);
    out.flush();
  }
  if (session.layers) {
    // Closed after an error too, and the memory file taken either way, so that it does not outlive
    // the answer. The first error is the one reported.
    std::string closed = session.layers->close();
    if (why.empty()) why = std::move(closed);
    body = take_memory_file(file);
  } else {
    body = std::move(bytes.bytes);
  }
  if (!why.empty()) body.clear();
  return why;
}
