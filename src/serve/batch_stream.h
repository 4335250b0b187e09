#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_run.h"
#include "serve/batch_bridge.h"
#include "serve/batch_pool.h"
#include "serve/beast.h"
#include "serve/service.h"

class connection;

// A request the service streams (a batch) on its connection: the batch runs
// on a worker of the server's pool, fed from the body as it arrives
// (batch_bridge), and its output goes back in chunks as its rows come, so
// that the first rows leave before the last arrive. Every step but the
// batch itself runs on the connection's strand.
//
// A client gone in the middle costs nothing further: the batch's next write
// fails and it stops. A file the batch cannot use is a 400 when nothing has
// been sent yet; once rows went out, the answer ends without its last chunk,
// so that no client takes it for whole.
class batch_stream {
 public:
  // The size of the pieces the body is read in.
  static constexpr std::size_t piece_size = 64 * 1024;

  explicit batch_stream(connection& owner) : owner_(owner) {}

  // Starts the batch of the request whose header the connection has just
  // read: refused as the plan says, 503 when every worker of the pool is
  // busy, else its body read and its answer sent until the batch ends.
  void start(stream_plan plan);

 private:
  void run(const batch_options& options, batch_pool::ticket worker);
  void read_piece();
  void send_queued();
  void send_chunk();
  void done(const batch_outcome& outcome);
  // After a batch that ended well: the last chunk, or a whole empty answer.
  void finish();
  void close_after(std::size_t bytes);

  connection& owner_;
  std::shared_ptr<batch_bridge> bridge_;
  std::optional<http::request_parser<http::buffer_body>> body_;
  std::optional<http::response<http::empty_body>> head_;
  std::optional<http::response_serializer<http::empty_body>> head_serializer_;
  std::string_view content_type_;
  std::vector<char> piece_;
  std::string sending_;
  std::size_t sent_bytes_ = 0;
  bool head_sent_ = false;
  bool body_too_long_ = false;
};
