#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "io/scratch_file.h"
#include "serve/service.h"

// An HTTP/1.1 server over Boost.Beast and Asio, answering from a `service`.
// Every connection is a few asynchronous operations on a pool of threads,
// never a thread of its own, so that idle connections (a thousand, kept
// alive or never sending a byte) hold only their socket and a little memory
// while other clients are served. Every client is treated as hostile:
//
// - the request line and the headers have limits: 414 for a request line
//   longer than max_request_line, 431 for longer headers; a body longer
//   than max_body is 413 (from its Content-Length before it is read, or when
//   a chunked body reaches the limit);
// - a request's body must come whole within request_timeout of its header
//   (more for a large one: a second more for every min_body_rate bytes come),
//   however steadily it drips;
// - a request must arrive whole within read_timeout of the moment the server
//   waits for it (a client sending a byte a second is dropped), and each piece
//   of a streamed body within read_timeout; an answer that the client does not
//   read within write_timeout ends the connection (for a streamed answer,
//   counted from the end of its body: a client may send all before it reads);
//   a connection idle for read_timeout between requests is closed;
// - past max_connections, new connections are answered 503 and closed;
// - the bodies read whole into memory (all but a batch's) claim their
//   length, or max_body when chunked, from max_memory before they are read;
//   one that does not fit is 503 with Retry-After;
// - a malformed request is a 400 and the connection is closed; no request
//   is ever answered 500;
// - every answer carries X-Content-Type-Options: nosniff and a
//   Content-Security-Policy that allows only the server's own resources;
//   cross-origin reads are allowed only to the one origin `cors_origin` names;
// - when listening on a loopback address, a request whose Host is not a
//   loopback name is refused (421), so that a page elsewhere cannot reach the
//   server through a name that resolves to 127.0.0.1.
//
// The answer to a body of 64 KiB or more (a JSON array of many sites) is
// worked out on a pool of `threads` threads apart from those of the
// sockets, so that other clients are answered meanwhile.
//
// A request the service streams (a batch) runs on a worker of a pool of
// batch_threads threads that the server owns and joins when it stops
// (batch_pool.h), estimating on `threads` threads of its own, fed from the
// body as it arrives and answering in chunks as its rows come, so that the
// first rows leave before the last arrive (batch_stream.h); when every
// worker is busy, a batch is 503. Its body is read ahead, and held (past
// 8 MiB in a scratch file in scratch_directory) while the answer waits for
// a client that reads only once it has sent everything. A client gone in
// the middle costs nothing further: the batch's next write fails and it
// stops.
//
// The files: this one's server (listening, accepting, stopping), its
// shared core (server_core.h), one connection (connection.h), the batch
// streamed over a connection (batch_stream.h) and the pool it runs on.
//
// SIGINT and SIGTERM stop the server: it stops listening, closes the idle
// connections, lets the requests in flight finish for `grace`, then closes
// what is still open, and run() returns. A second signal closes it all at
// once.

struct server_settings {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;  // 0: a free port
  unsigned threads = 1;
  unsigned batch_threads = 4;
  std::size_t max_body = std::size_t{64} << 20;
  // Where a batch's body waits, past what is held in memory, while its
  // answer waits for the client (batch_bridge.h).
  std::string scratch_directory = temporary_directory();
  // The bodies held whole in memory, across all connections, at most: a
  // body that would pass it is 503 with Retry-After before it is read.
  std::size_t max_memory = std::size_t{1} << 30;
  std::size_t max_request_line = 8192;
  std::size_t max_header = 16384;  // the header fields after the request line
  std::size_t max_connections = 10000;
  std::chrono::milliseconds read_timeout{10000};
  std::chrono::milliseconds write_timeout{30000};
  // A request's body must have come whole within request_timeout of its
  // header, plus a second for every min_body_rate bytes of it, so that a
  // client dripping its body loses its place however often it sends.
  std::chrono::milliseconds request_timeout{60000};
  // After SIGINT or SIGTERM, how long the requests in flight have to
  // finish before their connections are closed.
  std::chrono::milliseconds grace{5000};
  std::string cors_origin;  // empty: no cross-origin access
  bool log = false;         // a line on standard error per request
};

inline constexpr std::size_t min_body_rate = std::size_t{64} << 10;  // bytes a second

class http_server {
 public:
  http_server(const service& answers, server_settings settings);
  ~http_server();
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;

  // Binds and listens; why it cannot, or empty when it listens:
  //   "cannot listen on 127.0.0.1:8080: Address already in use"
  [[nodiscard]] std::string listen();
  // The address to open once listening: "http://127.0.0.1:8080/".
  std::string url() const;
  unsigned short port() const;

  // Serves until SIGINT or SIGTERM (or stop()), then finishes what is in flight.
  void run();
  // Stops as a signal would; from any thread.
  void stop();

  class core;  // what the connections share (http_server.cc)

 private:
  std::shared_ptr<core> core_;
};
