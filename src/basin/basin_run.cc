/*
 * Drives a run once its session is open: it answers the single point or reads the points file row
 * by row, and then closes the outputs. Rows gather in the output buffer, which is flushed before
 * each read of the points file and before most error lines, so that they appear ahead of the
 * message. The answering functions return how the rows ended, and finish_rows takes a status and
 * decides whether the output file is kept.
 */
#include "basin/basin_run.h"

#include <unistd.h>

#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "basin/basin_messages.h"
#include "cli/error_line.h"
#include "cli/process_setup.h"

namespace {

// The points file, with the rows already answered handed on before each
// read of it.
class flushing_input final : public input_device {
 public:
  // Both are held by reference and must outlive this object.
  flushing_input(input_device& source, output_buffer& out) : source_(source), out_(out) {}
  long read(char* into, std::size_t most) override {
    out_.flush();
    return source_.read(into, most);
  }

 private:
  input_device& source_;
  output_buffer& out_;
};

// The layers of --basin, with the rows' columns; the line to report when
// they cannot be made, or empty.
std::string start_layers(basin_session& session, std::span<const std::string> extra_names) {
  if (!session.layers) return std::string();
  std::string why = session.layers->start(session.frame, basin_feature_fields(extra_names));
  return why.empty() ? why : about_file(session.request.geojson, std::move(why));
}

// The line for a points file that cannot be read on:
//   "points.csv:3: unterminated quote: the quoted field that opens here never closes"
std::string points_problem(const basin_request& request, const points_reader& points, record_status read,
                           int read_error) {
  // A path of - is shown as standard input, there being no file name to report.
  const std::string_view name = request.points == "-" ? std::string_view("(standard input)") : request.points;
  // A file_error is worded by the reader itself; for a failed read the text comes from the errno
  // value passed in.
  return at_line(name, points.error_line()) + (read == record_status::file_error
                                                   ? points.error_message()
                                                   : std::string("cannot read: ") + std::strerror(read_error));
}

}  // namespace

// The last call is the overload for the sink, not a recursion. Rows bound for a file are not
// flushed, as that file is not kept.
void end_if_stopped(const basin_output& output) {
  if (*stop_signal() == 0) return;
  if (!output.sink.to_file()) output.out.flush();
  end_if_stopped(output.sink);
}

// request.at must be set. With at_lonlat it holds longitude and latitude, which from_lonlat turns
// into x and y in the raster's coordinates.
rows_end answer_at(basin_session& session, const basin_output& output, point_fields& row) {
  const basin_request& request = session.request;
  double x = request.at->first, y = request.at->second;
  if (request.at_lonlat) {
    if (const std::string why = from_lonlat(session.frame, request.at->first, request.at->second, x, y); !why.empty()) {
      write_error_line(why);
      return rows_end::ended;
    }
    // Tested here, ahead of answer_point, so that the message can name the longitude and latitude
    // that were asked for instead of the converted coordinates.
    if (!on_raster(session.frame, x, y)) {
      write_error_line(request.dem + ": " + outside_lonlat_words(session.frame, request.at->first, request.at->second));
      return rows_end::ended;
    }
  }
  if (const std::string why = start_layers(session, {}); !why.empty()) {
    write_error_line(why);
    return rows_end::ended;
  }
  if (const std::string why = answer_point(session, {}, x, y, {}, row); !why.empty()) {
    write_error_line(why);
    return rows_end::ended;
  }
  if (!row.refusal.empty()) {
    write_error_line(request.dem + ": " + row.refusal);
    return rows_end::ended;
  }
  // The header waits until the point is answered, so a refused point leaves the output without
  // even a header.
  output.writer.header(row_columns({}));
  write_row(output.writer, row);
  return rows_end::done;
}

rows_end answer_points(basin_session& session, const basin_output& output, point_fields& row) {
  descriptor_input input(session.points_fd, stop_wake());
  flushing_input flushing(input, output.out);
  points_reader points(flushing, session.request.delimiter, &session.request.columns, session.request.max_line,
                       basin_reserved);
  point_row point;
  rows_end end = rows_end::done;
  // The header once the points file's own is known good: nothing is
  // written for a file that cannot be used at all.
  bool started = false;
  for (;;) {
    const record_status read = points.next(point);
    // Comes before the status of the read is looked at, so a read cut short by a stop signal ends
    // the run by that signal and is not reported as a read error.
    end_if_stopped(output);
    // Tested before the end of the file, so a points file with a header and no points still gets
    // its header written and its layers started.
    if (!started && points.header_read()) {
      started = true;
      output.writer.header(row_columns(points.extra_names()));
      if (const std::string why = start_layers(session, points.extra_names()); !why.empty()) {
        output.out.flush();
        write_error_line(why);
        return rows_end::ended;
      }
    }
    if (read == record_status::end) break;
    if (read == record_status::file_error || read == record_status::read_failed) {
      output.out.flush();
      write_error_line(points_problem(session.request, points, read, input.error));
      end = rows_end::bad_input;
      break;
    }
    // A point refused by the reader has no usable coordinates and skips the measuring, but still
    // gets its row.
    if (!point.refusal.empty()) {
      refuse_read_point(point, row);
    } else if (const std::string why = answer_point(session, point.site_id, point.x, point.y, point.extras, row);
               !why.empty()) {
      output.out.flush();
      write_error_line(why);
      return rows_end::ended;
    }
    write_row(output.writer, row);
    // There is no use in measuring more basins once the output cannot be written; `end` stays done
    // and the error line is left to finish_rows.
    if (output.out.failed()) break;
  }
  // Descriptor 0 is standard input, which this run did not open and so does not close.
  if (session.points_fd > 0) ::close(session.points_fd);
  return end;
}

// The order decides what is kept: the layers are closed and the buffer flushed first, and only
// when both succeed and the status is 0 is the sink finished. An earlier return leaves it
// unfinished.
int finish_rows(basin_session& session, const basin_output& output, int status) {
  if (std::string why = session.layers ? session.layers->close() : std::string(); !why.empty()) {
    output.out.flush();
    write_error_line(about_file(session.request.geojson, std::move(why)));
    return 1;
  }
  if (!output.out.flush()) {
    write_error_line(output.sink.cannot_write() + std::strerror(output.device.error));
    return 1;
  }
  if (status != 0) return status;
  // The value returned is an error number, 0 for success.
  if (const int closed = finish_unless_stopped(output.sink); closed != 0) {
    write_error_line(output.sink.cannot_write() + std::strerror(closed));
    return 1;
  }
  return 0;
}
