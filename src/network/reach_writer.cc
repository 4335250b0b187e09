/*
 * Writes the reaches of a stream network either as CSV rows or as features of a GDAL layer, the
 * choice following from the output name. Both ways go through one sink: open prepares it, add is
 * called once per reach, and finish completes the file or discards it. In CSV mode rows_ is set
 * and serves as the mode flag in add and finish; otherwise file_ and layer_ do the work.
 */
#include "network/reach_writer.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <ogr_api.h>

#include "basin/gdal_sources.h"
#include "cli/error_line.h"
#include "site/csv_writer.h"

namespace {

const std::string downstream_name = "downstream_id";

// The reaches layer's columns: its ids, then the basin row's but its site,
// then the results'.
std::vector<basin_field> reach_fields() {
  std::vector<basin_field> fields = {{"reach_id", field_kind::whole}, {downstream_name, field_kind::whole}};
  const std::vector<basin_field> row = basin_feature_fields({});
  // The row's fields but site_id and the basin's own cut_off, the cut-off
  // being in the note.
  fields.insert(fields.end(), row.begin() + 1, row.end() - 1);
  return fields;
}

// The reach's line: its cells' centres and the head of the reach below.
OGRGeometryH reach_line(const basin_session& session, const std::vector<stream_reach>& reaches, std::size_t index) {
  const grid_frame& frame = session.frame;
  const stream_reach& reach = reaches[index];
  // A copy, because the cell appended next belongs to the reach below and must not enter this
  // one's own list. Ending on that cell makes the two lines meet at the confluence.
  std::vector<std::uint32_t> cells = reach.cells;
  if (reach.downstream != stream_reach::none) cells.push_back(reaches[reach.downstream].cells.front());
  // A reach of one cell that leaves the raster has no line to draw.
  if (cells.size() < 2) return nullptr;
  OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
  for (const std::uint32_t cell : cells) {
    // A cell number counts row by row: with a width of 100, cell 205 is column 5, row 2, and the
    // half added to both gives its centre (5.5, 2.5).
    OGR_G_AddPoint_2D(line, frame.x_of(static_cast<double>(cell % frame.width) + 0.5),
                      frame.y_of(static_cast<double>(cell / frame.width) + 0.5));
  }
  return line;
}

}  // namespace

// The format is dereferenced unchecked, so the request must have passed read_network_command,
// which refuses names without a known ending.
reach_writer::reach_writer(const network_request& request)
    : request_(request), format_(*network_file_format(request.basin.output)), sink_(request.basin.output) {}

std::string reach_writer::open(const grid_frame& frame) {
  if (const int failed = sink_.open(); failed != 0) return sink_.cannot_open() + std::strerror(failed);
  if (format_ == network_format::csv) {
    // Each object is built on the one before it: rows go to the buffer, the buffer to the device,
    // the device to the sink's descriptor.
    device_ = std::make_unique<descriptor_output>(sink_.fd());
    buffer_ = std::make_unique<output_buffer>(*device_);
    rows_ = std::make_unique<csv_results>(*buffer_);
    std::vector<std::string> names = row_columns(std::span<const std::string>(&downstream_name, 1));
    names[0] = "reach_id";
    rows_->header(names);
    return std::string();
  }
  gdal_errors errors;
  const std::string& path = request_.basin.output;
  if (std::string why =
          file_.create(sink_.written_path(), frame, format_ == network_format::geojson, request_.basin.keep_crs);
      !why.empty()) {
    return path + ": " + why;
  }
  layer_ = file_.add_layer(frame, "reaches", wkbLineString, reach_fields());
  if (layer_ == nullptr) {
    const std::string why = errors.take();
    return path + ": " + (why.empty() ? std::string("cannot create the layer") : why);
  }
  file_.begin();
  return std::string();
}

// Returns the line to report, or empty. A failure leaves the sink as it is; the caller then calls
// discard.
std::string reach_writer::add(const basin_session& session, const std::vector<stream_reach>& reaches, std::size_t index,
                              const point_fields& row) {
  if (rows_) {
    write_row(*rows_, row);
    // Rows are buffered, so an error may surface at a later reach, or only at the flush in finish.
    if (buffer_->failed()) return sink_.cannot_write() + std::strerror(device_->error);
    return std::string();
  }
  gdal_errors errors;
  const std::string id = row.text[0];
  const std::string& downstream = row.extras.front();
  const char* const leading[] = {id.c_str(), downstream.c_str()};
  // Kept in a named local because values holds views into these strings until the write is done.
  const std::array<std::string, added_columns.size()> results = result_texts(row);
  std::vector<std::string_view> values(row.text.begin() + 1, row.text.end());
  values.insert(values.end(), results.begin(), results.end());
  // The values start at column 2, after the two ids, however many ids are given. Reach 3 flowing
  // into reach 5 leads with "3" and "5"; with nothing below it, only "3" is passed and
  // downstream_id gets no value.
  if (!file_.write(layer_, reach_line(session, reaches, index), downstream.empty() ? std::span(leading, 1) : leading,
                   values, 2)) {
    const std::string why = errors.take();
    return request_.basin.output + ": " + (why.empty() ? std::string("cannot write the reach") : why);
  }
  return std::string();
}

int reach_writer::finish() {
  if (rows_) {
    // The buffered rows must reach the descriptor, or the GDAL file must close, before the sink is
    // finished; a failure in either discards the output.
    if (!buffer_->flush() || buffer_->failed()) {
      write_error_line(sink_.cannot_write() + std::strerror(device_->error));
      sink_.discard();
      return 1;
    }
  } else if (std::string why = file_.close(); !why.empty()) {
    write_error_line(request_.basin.output + ": " + why);
    sink_.discard();
    return 1;
  }
  if (const int failed = finish_unless_stopped(sink_); failed != 0) {
    write_error_line(sink_.cannot_write() + std::strerror(failed));
    return 1;
  }
  return 0;
}
