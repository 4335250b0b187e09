/*
 * Binds a listening socket, accepts clients and winds the whole server down. http_server holds a
 * shared core, and the handlers keep their own pointer to it, so it outlives whatever is still
 * pending. listen() comes first, then run(), which starts the signal wait and the accept loop and
 * lends the calling thread to the io_context. Accepting, signals, timers and the stop all run on
 * one strand, so their steps never overlap; the connection counter is atomic and the list of
 * connections has a mutex. A stop closes the acceptor, then polls the counter until it is zero and
 * cancels the waits that keep run() from returning.
 */
#include "serve/http_server.h"

#include <algorithm>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "serve/connection.h"
#include "serve/server_core.h"

std::string endpoint_text(const tcp::endpoint& endpoint) {
  const net::ip::address address = endpoint.address();
  std::string text = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  text += ':';
  text += std::to_string(endpoint.port());
  return text;
}

namespace {

// A connection past the limit is told so, when its socket takes the few
// bytes at once, and closed without reading its request.
void refuse_connection(tcp::socket& socket) {
  // Content-Length counts the JSON line with its final newline, 49 bytes: a change to the message
  // must change it too.
  static constexpr std::string_view refusal =
      "HTTP/1.1 503 Service Unavailable\r\n"
      "Server: q7est\r\n"
      "Content-Type: application/json; charset=utf-8\r\n"
      "Retry-After: 1\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
      "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "X-Frame-Options: DENY\r\n"
      "Cache-Control: no-store\r\n"
      "Cross-Origin-Resource-Policy: same-origin\r\n"
      "Connection: close\r\n"
      "Content-Length: 49\r\n"
      "\r\n"
      "{\"error\":\"too many open connections: try again\"}\n";
  // Non-blocking, because this runs on the acceptor's strand: a client that takes no bytes would
  // otherwise hold up every later accept. Errors are ignored since the socket is closed whatever
  // happens.
  beast::error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(net::buffer(refusal), ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

// The later members read this->settings, not `given`, which has been moved from by then; settings
// must therefore stay declared before them. A thread count of 0 is taken as 1.
http_server::core::core(const service& service_answers, server_settings given)
    : answers(service_answers),
      settings(std::move(given)),
      io(static_cast<int>(std::max(1u, this->settings.threads))),
      acceptor_strand(net::make_strand(io)),
      acceptor(acceptor_strand),
      signals(acceptor_strand, SIGINT, SIGTERM),
      retry(acceptor_strand),
      grace_end(acceptor_strand),
      stopped_check(acceptor_strand),
      batches(this->settings.batch_threads),
      answering(std::max(1u, this->settings.threads)) {}

void http_server::core::log(std::string_view line) const {
  std::size_t done = 0;
  while (done < line.size()) {
    // One write may take only part of the line, so the loop goes on from what was taken; an error
    // drops the rest.
    const ssize_t n = ::write(2, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void http_server::core::accept() {
  // Each accepted socket gets a strand of its own, while this handler runs on the acceptor's. One
  // accept is pending at a time, and each handler starts the next unless the server is stopping.
  acceptor.async_accept(net::make_strand(io), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
    if (self->stopping || ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, or the like: try again in a moment rather than spin.
      self->retry.expires_after(std::chrono::milliseconds(100));
      self->retry.async_wait([self](beast::error_code wait) {
        if (!wait) self->accept();
      });
      return;
    }
    // The place is claimed before it is checked, and fetch_add gives the count from before: with a
    // limit of 2, the third client sees 2, gives its place back and is refused.
    if (self->connections.fetch_add(1) >= self->settings.max_connections) {
      --self->connections;
      refuse_connection(socket);
    } else {
      std::make_shared<connection>(std::move(socket), self)->start();
    }
    self->accept();
  });
}

// Takes owning pointers under the mutex and skips connections already gone, so that callers can
// stop each one with the mutex released and none is destroyed meanwhile.
std::vector<std::shared_ptr<connection>> http_server::core::open_now() {
  std::vector<std::shared_ptr<connection>> now_open;
  std::lock_guard lock(list_mutex);
  for (const std::weak_ptr<connection>& weak : open) {
    if (std::shared_ptr<connection> strong = weak.lock()) now_open.push_back(std::move(strong));
  }
  return now_open;
}

void http_server::core::begin_stop() {
  // Only the first call goes further: a signal and stop() may both ask, and the grace must not
  // start again.
  if (stopping.exchange(true)) return;
  beast::error_code ec;
  acceptor.close(ec);
  // A pending retry ends with an error and so does not call accept() on the closed acceptor.
  retry.cancel();
  grace_end.expires_after(settings.grace);
  grace_end.async_wait([self = shared_from_this()](beast::error_code wait) {
    if (!wait) self->close_all();
  });
  for (const std::shared_ptr<connection>& c : open_now()) c->stop_if_idle();
  wait_for_the_last();
}

void http_server::core::wait_for_signal() {
  signals.async_wait([self = shared_from_this()](beast::error_code ec, int) {
    if (ec) return;
    // A second signal does not wait for the grace to end.
    if (self->stopping) return self->close_all();
    self->wait_for_signal();  // before the stop, which lets it go if nothing is open
    self->begin_stop();
  });
}

void http_server::core::close_all() {
  for (const std::shared_ptr<connection>& c : open_now()) c->stop_now();
}

void http_server::core::wait_for_the_last() {
  if (connections == 0) {
    beast::error_code ec;
    // The signal wait and the grace timer are work for the io_context: left pending, they would
    // keep run() from returning, the timer for up to the whole grace.
    signals.cancel(ec);
    grace_end.cancel();
    return;
  }
  stopped_check.expires_after(std::chrono::milliseconds(20));
  stopped_check.async_wait([self = shared_from_this()](beast::error_code wait) {
    if (!wait) self->wait_for_the_last();
  });
}

http_server::http_server(const service& answers, server_settings settings)
    : core_(std::make_shared<core>(answers, std::move(settings))) {}

http_server::~http_server() = default;

std::string http_server::listen() {
  const server_settings& settings = core_->settings;
  // Used only in messages; an IPv6 host is bracketed to set its colons apart from the port's, as
  // in "[::1]:8080".
  const std::string where = (settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host) +
                            ":" + std::to_string(settings.port);
  beast::error_code ec;
  const net::ip::address address =
      net::ip::make_address(settings.host == "localhost" ? "127.0.0.1" : settings.host, ec);
  if (ec) {
    return "--host: \"" + settings.host + "\" is not an IP address (127.0.0.1, ::1, 0.0.0.0, ...)";
  }
  core_->loopback_only = address.is_loopback();
  const tcp::endpoint endpoint(address, settings.port);
  // Captures ec by reference, so each call reports the error of the step just tried.
  const auto fail = [&](std::string_view step) {
    return "cannot " + std::string(step) + " " + where + ": " + ec.message();
  };
  core_->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail("listen on");
  core_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  core_->acceptor.bind(endpoint, ec);
  if (ec) return fail("listen on");
  core_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen on");
  return std::string();
}

unsigned short http_server::port() const {
  beast::error_code ec;
  // Asked of the socket rather than the settings, since port 0 lets the system choose; before
  // listen() succeeds, the result is 0.
  return core_->acceptor.local_endpoint(ec).port();
}

std::string http_server::url() const {
  beast::error_code ec;
  return "http://" + endpoint_text(core_->acceptor.local_endpoint(ec)) + "/";
}

void http_server::run() {
  net::dispatch(core_->acceptor_strand, [self = core_] { self->wait_for_signal(); });
  net::dispatch(core_->acceptor_strand, [self = core_] { self->accept(); });
  std::vector<std::thread> threads;
  const unsigned count = std::max(1u, core_->settings.threads);
  // Counts from 1 because the calling thread is one of them: 4 threads means 3 started here.
  for (unsigned i = 1; i < count; ++i) threads.emplace_back([this] { core_->io.run(); });
  core_->io.run();
  for (std::thread& thread : threads) thread.join();
  // Joined after the io threads have ended, so that none of them can still hand it work.
  core_->answering.join();
  // Every batch has ended (each held the io_context's work until it did):
  // the pool's workers end too.
  core_->batches.stop();
}

void http_server::stop() {
  // Posted to the strand, so that begin_stop() cannot overlap an accept or a signal handler,
  // whichever thread calls.
  net::post(core_->acceptor_strand, [self = core_] { self->begin_stop(); });
}
