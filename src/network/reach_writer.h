#pragma once
#include <memory>
#include <string>

#include "basin/basin_row.h"
#include "basin/basin_session.h"
#include "basin/stream_network.h"
#include "basin/vector_file.h"
#include "cli/results_sink.h"
#include "io/descriptor_devices.h"
#include "network/network_options.h"
#include "site/result_writer.h"
#include "table/output_buffer.h"

// The file of `q7est network -o FILE`, a reach at a time, FILE appearing
// only once whole (cli/results_sink.h):
//   OUT.csv:     a row for each reach, the basin command's row at its
//                outlet with reach_id for site_id and downstream_id after
//                the basin's columns;
//   OUT.gpkg:    a layer reaches of LineStrings through the reaches'
//                cells' centres (on to the head of the reach downstream),
//                reach_id, downstream_id, then the row's columns as
//                numbers and texts, in the raster's system;
//   OUT.geojson: the same features, in longitude and latitude (or the
//                raster's system with --keep-crs).
class reach_writer {
 public:
  explicit reach_writer(const network_request& request);
  // The file's temporary, and the header or the layer; the line to report
  // when it cannot be made, or empty.
  [[nodiscard]] std::string open(const grid_frame& frame);
  // `row`, the basin row at the reach's outlet, with the reach.
  [[nodiscard]] std::string add(const basin_session& session, const std::vector<stream_reach>& reaches,
                                std::size_t index, const point_fields& row);
  // Not kept: an earlier FILE stays as it was.
  void discard() { sink_.discard(); }
  // The file kept; the exit status, the error line written on a failure.
  int finish();

 private:
  const network_request& request_;
  network_format format_;
  results_sink sink_;
  std::unique_ptr<descriptor_output> device_;
  std::unique_ptr<output_buffer> buffer_;
  std::unique_ptr<result_writer> rows_;
  vector_file file_;
  void* layer_ = nullptr;
};
