#pragma once
#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "serve/batch_pool.h"
#include "serve/beast.h"
#include "serve/http_server.h"

class connection;

// An address and port as a URL writes them: "127.0.0.1:8080", "[::1]:8080".
std::string endpoint_text(const tcp::endpoint& endpoint);

// What the connections share: the settings, the service, the count of
// connections, the list of them that a stop must close when idle, and the
// pool the batches run on.
class http_server::core : public std::enable_shared_from_this<core> {
 public:
  core(const service& service_answers, server_settings given);

  const service& answers;
  const server_settings settings;
  net::io_context io;
  net::strand<net::io_context::executor_type> acceptor_strand;
  tcp::acceptor acceptor;
  net::signal_set signals;
  net::steady_timer retry;
  net::steady_timer grace_end;  // after a stop, when what is open is closed
  net::steady_timer stopped_check;
  bool loopback_only = true;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> bodies_in_memory{0};  // bytes claimed of settings.max_memory
  batch_pool batches;
  net::thread_pool answering;  // the answers to large bodies (connection.cc)

  std::mutex list_mutex;
  std::list<std::weak_ptr<connection>> open;

  void accept();
  std::vector<std::shared_ptr<connection>> open_now();
  // Stops listening and closes the idle connections; those in the middle
  // of a request finish it first.
  void begin_stop();
  // Closes every connection, in the middle of a request or not.
  void close_all();
  // SIGINT or SIGTERM: the first stops, the second closes all.
  void wait_for_signal();
  // Once every connection has gone, the signals and timers are let go, so
  // that the threads' run ends.
  void wait_for_the_last();
  // A line on standard error, written whole.
  void log(std::string_view line) const;
};
