#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "basin/basin_session.h"
#include "basin/map_options.h"
#include "basin/map_preview.h"
#include "basin/map_tiles.h"
#include "serve/api.h"
#include "serve/service.h"

// The service of `q7est serve --dem DEM`: everything `q7est serve` answers
// (serve/api.h), and a map of the elevation model:
//
//   GET /api/v1/map                      the raster's extent, size, system and tiling, and
//                                        whether its conditioning is done ("state")
//   GET /api/v1/map/tiles/Z/X/Y.png      a tile of shaded relief and streams (map_tiles.h)
//   GET /api/v1/map/regions              the regions layer's polygons, GeoJSON
//   GET /api/v1/map/basin?x=X&y=Y        the basin of a point: the row of
//                                        `q7est basin --at X,Y` (as CSV, and as its JSON
//                                        Lines object), its outline, flow path, 10 and 85
//                                        percent points, outlet and snap line, and the
//                                        estimates in a report's digits ("report")
//   POST /api/v1/map/points?format=csv|geojson
//                                        a points file's text (site_id,x,y): the standard
//                                        output of `q7est basin --points FILE`, or its
//                                        file of --basin out.geojson (basin/map_sites.h)
//
// Every coordinate is in the raster's system. The files read are those of
// the command line, once, by the conditioning, which runs on a thread of
// its own from start(): until it is done the map's answers are 503 with
// Retry-After, and the rest of the service answers as ever. Basins are
// measured one at a time on the one grid; those waiting are at most
// `waiting_limit`, more are refused (503) so that a storm of clicks never
// holds every thread of the server.
class map_service final : public service {
 public:
  explicit map_service(const map_request& request);
  ~map_service() override;
  map_service(const map_service&) = delete;
  map_service& operator=(const map_service&) = delete;

  // Starts the conditioning; `failed` is called (from its thread) with the
  // line to report when the files cannot be read.
  void start(std::function<void(const std::string&)> failed);
  // Waits for the conditioning to end.
  void finish();
  // Whether the conditioning is still under way.
  bool conditioning() const { return phase_.load() == phase::conditioning; }

  bool streams(const request_view& request) const override;
  stream_plan plan_stream(const request_view& request) const override;
  void answer(const request_view& request, std::string_view body, http_answer& out) const override;

 private:
  enum class phase { conditioning, ready, failed };
  void prepare(const std::function<void(const std::string&)>& failed);
  void answer_map(std::string_view resource, const request_view& request, http_answer& out) const;
  void answer_metadata(http_answer& out) const;
  void answer_tile(std::string_view name, http_answer& out) const;
  void answer_basin(const request_view& request, http_answer& out) const;
  void answer_points(const request_view& request, std::string_view body, http_answer& out) const;

  api_service rest_;
  map_request request_;
  // The basin command's session over the grid: its request is basin_, the
  // region set for each click when no layer or --region decides it.
  mutable basin_request basin_;
  mutable basin_session session_;
  mutable basin_sketch sketch_;
  mutable std::mutex basin_mutex_;
  mutable std::atomic<unsigned> waiting_{0};
  unsigned waiting_limit_ = 1;

  // A raster of more than preview_side cells a side is first read coarse,
  // so that the map shows it while it is conditioned (no streams, nothing
  // kept); preview_ready_ once it can be drawn.
  static constexpr std::size_t preview_side = 2048;
  raster_preview preview_;
  std::unique_ptr<relief_source> preview_relief_;
  std::atomic<bool> preview_ready_{false};
  void answer_frame(const grid_frame& frame, http_answer& out) const;
  bool answer_preview_tile(std::string_view name, http_answer& out) const;

  std::atomic<phase> phase_{phase::conditioning};
  std::atomic<int> step_{0};  // conditioning.h, start_step
  std::string failure_;
  std::string regions_geojson_;
  std::string files_;  // the metadata's "files": each input's name and checksum
  // Longitude and latitude at a lattice of points over the raster
  // (lonlat_lattice in the metadata), empty where PROJ has no way there.
  std::string lonlat_lattice_;
  std::unique_ptr<relief_source> relief_;
  double stream_area_ = 0;

  mutable std::mutex tiles_mutex_;
  mutable std::unordered_map<std::string, std::string> tiles_;
  mutable std::size_t tile_bytes_ = 0;

  std::thread worker_;
};
