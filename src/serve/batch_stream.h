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
// on a worker of the server's pool, with as many estimating threads as the
// server has threads, 16 at most (as `q7est batch -j N` runs it,
// chunked_run.h), fed
// from the body as it arrives (batch_bridge), and its output goes back in
// chunks as its rows come, so that the first rows leave before the last
// arrive. Every step but the batch itself runs on the connection's strand.
//
// The body is read ahead of the batch, and on to its end while the answer
// waits for the client (batch_bridge.h): a client that reads nothing until
// it has sent everything gets its whole answer. While the body is still
// coming, a write of the answer has no time limit of its own: the body's
// pieces must each come within the read timeout instead, and once the body
// is whole, a write under way must end within the write timeout, as every
// later one must.
//
// A client gone in the middle costs nothing further: the batch's next write
// fails and it stops. A file the batch cannot use is a 400 when nothing has
// been sent yet; once rows went out, the answer ends without its last chunk,
// so that no client takes it for whole.
class batch_stream {
 public:
  // The size of the pieces the body is read in.
  static constexpr std::size_t piece_size = 64 * 1024;

  explicit batch_stream(connection& owner);

  // Starts the batch of the request whose header the connection has just
  // read: refused as the plan says, 503 when every worker of the pool is
  // busy, else its body read and its answer sent until the batch ends.
  void start(stream_plan plan);

 private:
  void run(batch_options options, batch_pool::ticket worker);
  void read_piece();
  void piece_read(beast::error_code ec, const std::shared_ptr<batch_bridge>& bridge);
  void body_whole();
  void send_queued();
  void send_chunk();
  void begin_write();
  void written(beast::error_code ec, bool chunk_next, const std::shared_ptr<batch_bridge>& bridge);
  void done(const batch_outcome& outcome);
  // After a batch that ended well: the last chunk, or a whole empty answer.
  void finish();
  void close_after(std::size_t bytes);
  std::size_t body_left() const;

  connection& owner_;
  std::shared_ptr<batch_bridge> bridge_;
  std::optional<http::request_parser<http::buffer_body>> body_;
  std::optional<http::response<http::empty_body>> head_;
  std::optional<http::response_serializer<http::empty_body>> head_serializer_;
  std::string_view content_type_;
  std::vector<char> piece_;
  std::string sending_;
  std::size_t sent_bytes_ = 0;
  std::size_t body_bytes_ = 0;  // of the body, read
  bool head_sent_ = false;
  bool body_too_long_ = false;
  bool reading_ = false;      // a read of the body under way
  bool body_read_ = false;    // the whole body has come
  bool writing_ = false;      // a write of the answer under way
  unsigned long writes_ = 0;  // writes begun
  net::steady_timer write_deadline_;
  // The batch's outcome, when it ended during a read of the body: told
  // once the read, cancelled, has ended.
  std::optional<batch_outcome> ended_;
};
