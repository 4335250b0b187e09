#pragma once
#include "basin/basin_row.h"
#include "basin/basin_session.h"
#include "cli/results_sink.h"
#include "io/descriptor_devices.h"
#include "site/result_writer.h"
#include "table/output_buffer.h"

// The rows of a basin run, after the session is open: the one point of
// --at or --at-lonlat, or each point of --points, then the run's end.

// Where the rows go: the sink of -o, the device on its descriptor (whose
// errno tells why a write failed), the buffer over it, and the writer of
// the format asked for.
struct basin_output {
  results_sink& sink;
  const descriptor_output& device;
  output_buffer& out;
  result_writer& writer;
};

// How the rows ended.
enum class rows_end {
  done,       // every point answered
  bad_input,  // the points file could not be read on: the rows so far are finished, status 1
  ended,      // a failure that ends the run at once, its error line written: status 1
};

// The point of --at (or --at-lonlat): its row after the header. A refused
// point is an error ("q7est: dem.tif: the point 1,1 is outside the raster,
// which spans x ..."), and no row is written.
rows_end answer_at(basin_session& session, const basin_output& output, point_fields& row);

// The header, once the points file's own header is read and usable (a
// file that cannot be used leaves the output empty), with the file's other
// columns after the basin's; then a row for each point, refused points
// included; the rows answered are handed on before each read of the file,
// so that they never wait for points slow to come (a pipe). A stop signal
// ends the run by that signal, after the point at hand.
rows_end answer_points(basin_session& session, const basin_output& output, point_fields& row);

// The file of --basin closed and the rows written out, then the run's
// status: the file of -o kept only when `status` is 0 and nothing failed (a stop
// signal ends the process instead).
int finish_rows(basin_session& session, const basin_output& output, int status);

// A first stop signal ends the process by that signal: the rows so far
// handed on to standard output, the file of -o not kept.
void end_if_stopped(const basin_output& output);
