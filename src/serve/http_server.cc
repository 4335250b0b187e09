#include "serve/http_server.h"

// Beast speaks std::string_view, as the rest of the program does.
#define BOOST_BEAST_USE_STD_STRING_VIEW
#include <utility>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

#include "numbers/number_format.h"
#include "serve/batch_bridge.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr std::string_view content_security_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// A streamed body is read in pieces of this size.
constexpr std::size_t piece_size = 64 * 1024;
// After an answer that closes the connection, what the client still sends is
// read and dropped for a while, so that the close does not reset the
// connection before the client has read the answer.
constexpr std::size_t drain_limit = std::size_t{1} << 20;
constexpr std::chrono::seconds drain_time{1};

bool is_loopback_host(std::string_view host) {
  // Without the port: "127.0.0.1:8080", "[::1]:8080", "localhost".
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host == "localhost" || host == "[::1]") return true;
  boost::system::error_code ec;
  const net::ip::address address = net::ip::make_address_v4(std::string(host), ec);
  return !ec && address.is_loopback();
}

std::string describe(const tcp::endpoint& endpoint) {
  const net::ip::address address = endpoint.address();
  std::string text = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  text += ':';
  text += std::to_string(endpoint.port());
  return text;
}

// Bytes from a client, fit for a log line on a terminal.
void append_printable(std::string& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte >= 0x7F || c == '"' ? '?' : c;
  }
}

}  // namespace

class connection;

// What the connections share: the settings, the service, the counts, and
// the list of connections that a stop must close when idle.
class http_server::core : public std::enable_shared_from_this<core> {
 public:
  core(const service& answers, server_settings settings)
      : answers(answers),
        settings(std::move(settings)),
        io(static_cast<int>(std::max(1u, this->settings.threads))),
        acceptor_strand(net::make_strand(io)),
        acceptor(acceptor_strand),
        signals(acceptor_strand, SIGINT, SIGTERM),
        retry(acceptor_strand) {}

  const service& answers;
  const server_settings settings;
  net::io_context io;
  net::strand<net::io_context::executor_type> acceptor_strand;
  tcp::acceptor acceptor;
  net::signal_set signals;
  net::steady_timer retry;
  bool loopback_only = true;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> connections{0};
  std::atomic<unsigned> batches{0};

  std::mutex list_mutex;
  std::list<std::weak_ptr<connection>> open;

  // The batches' threads still alive: run() returns only when none is.
  std::mutex thread_mutex;
  std::condition_variable thread_ended;
  unsigned batch_threads_alive = 0;
  void batch_thread_started() {
    std::lock_guard lock(thread_mutex);
    ++batch_threads_alive;
  }
  void batch_thread_ends() {
    std::lock_guard lock(thread_mutex);
    --batch_threads_alive;
    thread_ended.notify_all();
  }
  void wait_for_batch_threads() {
    std::unique_lock lock(thread_mutex);
    thread_ended.wait(lock, [&] { return batch_threads_alive == 0; });
  }

  void accept();
  void begin_stop();
  void log(std::string_view line) const {
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(2, line.data() + done, line.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
};


// One client connection, its operations one after another on its strand.
class connection : public std::enable_shared_from_this<connection> {
 public:
  connection(tcp::socket&& socket, std::shared_ptr<http_server::core> shared)
      : stream_(std::move(socket)), core_(std::move(shared)), buffer_(core_->settings.max_request_line +
                                                                      core_->settings.max_header + 2 * piece_size) {
    boost::system::error_code ec;
    // Answers go out in pieces (a chunk's size line, its bytes): none may
    // wait for the client's acknowledgement of the one before.
    stream_.socket().set_option(tcp::no_delay(true), ec);
    const tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = describe(remote);
  }

  ~connection() {
    --core_->connections;
    std::lock_guard lock(core_->list_mutex);
    if (listed_) core_->open.erase(place_);
  }

  void start() {
    {
      std::lock_guard lock(core_->list_mutex);
      place_ = core_->open.insert(core_->open.end(), weak_from_this());
      listed_ = true;
    }
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_request(); });
  }

  // A stop closes a connection waiting for its next request; one in the
  // middle of a request finishes it first.
  void stop_if_idle() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->idle_) self->close_now();
    });
  }

 private:
  const server_settings& settings() const { return core_->settings; }

  void read_request() {
    if (core_->stopping) return close_now();
    idle_ = true;
    head_sent_ = false;
    body_too_long_ = false;
    sent_bytes_ = 0;
    header_.emplace();
    header_->header_limit(static_cast<std::uint32_t>(settings().max_request_line + settings().max_header));
    header_->body_limit(settings().max_body);
    stream_.expires_after(settings().read_timeout);
    http::async_read_header(stream_, buffer_, *header_,
                            beast::bind_front_handler(&connection::on_header, shared_from_this()));
  }

  // Whether the request line alone is past its limit: no line end within it.
  bool request_line_too_long() const {
    const std::string_view bytes(static_cast<const char*>(buffer_.data().data()), buffer_.data().size());
    return bytes.substr(0, settings().max_request_line + 2).find("\r\n") == std::string_view::npos;
  }

  void on_header(beast::error_code ec, std::size_t header_bytes) {
    idle_ = false;
    started_ = std::chrono::steady_clock::now();
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      if (request_line_too_long()) return refuse(414, "the request line is longer than " + std::to_string(settings().max_request_line) + " bytes");
      return refuse(431, "the request's header fields are longer than " + std::to_string(settings().max_header) + " bytes");
    }
    if (ec == http::error::body_limit) return refuse_body_size();
    if (ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset) {
      return close_now();
    }
    if (ec == http::error::partial_message) return close_now();
    if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
      return refuse(400, "the request is not HTTP/1.1: " + ec.message());
    }
    if (ec) return close_now();

    const auto& request = header_->get();
    method_ = request.method_string();
    target_ = request.target();
    content_type_ = request[http::field::content_type];
    origin_ = request[http::field::origin];
    keep_alive_ = request.keep_alive();
    head_ = request.method() == http::verb::head;
    if (target_.size() > settings().max_request_line) {
      return refuse(414, "the request line is longer than " + std::to_string(settings().max_request_line) + " bytes");
    }
    // The header fields' part of what was read: all of it but the request line.
    if (header_bytes > method_.size() + target_.size() + 11 + settings().max_header) {
      return refuse(431, "the request's header fields are longer than " + std::to_string(settings().max_header) + " bytes");
    }
    if (!target_.starts_with('/')) return refuse(400, "the request target must be a path, starting with /");
    if (core_->loopback_only && !is_loopback_host(request[http::field::host])) {
      return refuse(421, "this server answers only requests to a loopback name (127.0.0.1, localhost, [::1]), not \"" +
                             std::string(request[http::field::host]) + "\"");
    }
    const std::size_t question = target_.find('?');
    view_.method = method_;
    view_.path = std::string_view(target_).substr(0, question);
    view_.query = question == std::string::npos ? std::string_view{} : std::string_view(target_).substr(question + 1);
    view_.content_type = content_type_;
    expects_continue_ = beast::iequals(request[http::field::expect], "100-continue");

    if (method_ == "OPTIONS" && cors_allowed()) return answer_preflight();
    if (core_->answers.streams(view_)) return start_stream();
    whole_.emplace(std::move(*header_));
    whole_->body_limit(settings().max_body);
    continue_then([this] { read_whole_body(); });
  }

  bool cors_allowed() const { return !settings().cors_origin.empty() && origin_ == settings().cors_origin; }

  // A client that asked for "Expect: 100-continue" is told to send its body.
  void continue_then(std::function<void()> next) {
    if (!expects_continue_) return next();
    expects_continue_ = false;
    continue_.emplace(http::status::continue_, 11);
    stream_.expires_after(settings().write_timeout);
    http::async_write(stream_, *continue_,
                      [self = shared_from_this(), next = std::move(next)](beast::error_code ec, std::size_t) {
                        if (ec) return self->close_now();
                        next();
                      });
  }

  // A body is read in large pieces: Beast reads what room the buffer has
  // left, which after a header alone can be a few hundred bytes.
  void make_room_for_body() {
    if (buffer_.capacity() - buffer_.size() < piece_size) buffer_.reserve(buffer_.size() + piece_size);
  }

  void read_whole_body() {
    if (!whole_->is_done()) make_room_for_body();
    stream_.expires_after(settings().read_timeout);
    http::async_read(stream_, buffer_, *whole_, beast::bind_front_handler(&connection::on_body, shared_from_this()));
  }

  void on_body(beast::error_code ec, std::size_t) {
    if (ec == http::error::body_limit) return refuse_body_size();
    if (ec == beast::error::timeout || ec == net::error::eof || ec == http::error::end_of_stream ||
        ec == http::error::partial_message || ec == net::error::operation_aborted || ec == net::error::connection_reset) {
      return close_now();
    }
    if (ec) return refuse(400, "the request's body cannot be read: " + ec.message());
    http_answer answer;
    core_->answers.answer(view_, whole_->get().body(), answer);
    whole_.reset();
    send(std::move(answer), keep_alive_);
  }

  void refuse(unsigned status, std::string message) {
    http_answer answer;
    answer.status = status;
    answer.content_type = json_type;
    answer.body = error_body(message);
    send(std::move(answer), false);
  }

  void refuse_body_size() {
    refuse(413, "the request's body is longer than " + std::to_string(settings().max_body) + " bytes (--max-body)");
  }

  template <class Message>
  void set_common_fields(Message& message, bool cacheable) const {
    message.set(http::field::server, "q7est");
    message.set("X-Content-Type-Options", "nosniff");
    message.set("Content-Security-Policy", content_security_policy);
    message.set("Referrer-Policy", "no-referrer");
    message.set("X-Frame-Options", "DENY");
    message.set(http::field::cache_control, cacheable ? "no-cache" : "no-store");
    if (cors_allowed()) {
      message.set(http::field::access_control_allow_origin, settings().cors_origin);
      message.set(http::field::vary, "Origin");
    } else {
      message.set("Cross-Origin-Resource-Policy", "same-origin");
    }
  }

  void answer_preflight() {
    http_answer answer;
    answer.status = 204;
    response_ = {};
    response_.version(11);
    response_.result(answer.status);
    set_common_fields(response_, false);
    response_.set(http::field::access_control_allow_methods, "GET, HEAD, POST");
    response_.set(http::field::access_control_allow_headers, "Content-Type");
    response_.set(http::field::access_control_max_age, "600");
    write_response(keep_alive_ && header_->is_done());
  }

  void send(http_answer answer, bool keep_alive) {
    response_ = {};
    response_.version(11);
    response_.result(answer.status);
    response_.set(http::field::content_type, answer.content_type);
    if (!answer.allow.empty()) response_.set(http::field::allow, answer.allow);
    if (!answer.retry_after.empty()) response_.set(http::field::retry_after, answer.retry_after);
    set_common_fields(response_, answer.cacheable);
    response_.body() = std::move(answer.body);
    response_.prepare_payload();
    if (head_) response_.body().clear();
    write_response(keep_alive);
  }

  void write_response(bool keep_alive) {
    keep_alive = keep_alive && !core_->stopping;
    response_.keep_alive(keep_alive);
    status_ = response_.result_int();
    stream_.expires_after(settings().write_timeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t bytes) {
                        self->log_request(bytes);
                        if (ec) return self->close_now();
                        if (!keep_alive) return self->close_gracefully();
                        self->read_request();
                      });
  }

  void log_request(std::size_t bytes) const {
    if (!settings().log) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
    std::string line = remote_;
    line += " \"";
    append_printable(line, method_);
    line += ' ';
    append_printable(line, target_.substr(0, 200));
    line += "\" ";
    line += std::to_string(status_);
    line += ' ';
    line += std::to_string(bytes);
    line += ' ';
    append_number(line, ms, fixed_format(3));
    line += " ms\n";
    core_->log(line);
  }

  // The connection ends: no more is written, what the client sends is read
  // for a moment so that it can read the answer, then the socket closes.
  void close_gracefully() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    drained_ = 0;
    stream_.expires_after(drain_time);
    drain();
  }
  void drain() {
    stream_.async_read_some(net::buffer(drain_buffer_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > drain_limit) return self->close_now();
      self->drain();
    });
  }
  void close_now() {
    idle_ = false;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  // A batch: its options from the service, a thread of its own, the body
  // in pieces, the answer in chunks.
  void start_stream() {
    stream_plan plan = core_->answers.plan_stream(view_);
    if (plan.refused) return send(std::move(plan.refusal), keep_alive_ && header_->is_done());
    if (core_->batches.fetch_add(1) >= settings().batch_threads) {
      --core_->batches;
      http_answer busy;
      busy.status = 503;
      busy.content_type = json_type;
      busy.body = error_body("too many batches at once: try again in a moment");
      busy.retry_after = "1";
      return send(std::move(busy), false);
    }
    stream_type_ = plan.content_type;
    piecewise_.emplace(std::move(*header_));
    piecewise_->body_limit(settings().max_body);
    piece_.resize(piece_size);
    make_room_for_body();
    const auto self = shared_from_this();
    bridge_ = std::make_shared<batch_bridge>(
        [self] { net::post(self->stream_.get_executor(), [self] { self->read_piece(); }); },
        [self] { net::post(self->stream_.get_executor(), [self] { self->send_queued(); }); });
    continue_then([self, options = plan.options] {
      auto work = net::make_work_guard(self->core_->io);
      http_server::core* shared = self->core_.get();
      shared->batch_thread_started();
      std::thread([owner = self, bridge = self->bridge_, options, work = std::move(work), shared]() mutable {
        const batch_outcome outcome = run_batch(*bridge, *bridge, options);
        bridge->drain();
        net::post(owner->stream_.get_executor(), [owner, outcome] { owner->batch_done(outcome); });
        // Nothing of this thread may outlive the server: what it holds goes
        // first, then it says it has ended.
        bridge.reset();
        owner.reset();
        work.reset();
        shared->batch_thread_ends();
      }).detach();
    });
  }

  void read_piece() {
    if (piecewise_->is_done()) return bridge_->body_ended(false);
    piecewise_->get().body().data = piece_.data();
    piecewise_->get().body().size = piece_.size();
    stream_.expires_after(settings().read_timeout);
    http::async_read_some(stream_, buffer_, *piecewise_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::need_buffer) ec = {};
      const std::size_t count = self->piece_.size() - self->piecewise_->get().body().size;
      if (ec) {
        self->body_too_long_ = ec == http::error::body_limit;
        return self->bridge_->body_ended(true);
      }
      if (count > 0) return self->bridge_->piece_arrived(self->piece_.data(), count);
      self->read_piece();
    });
  }

  void send_queued() {
    bridge_->take_queue(sending_);
    if (sending_.empty()) return;
    if (!head_sent_) {
      head_sent_ = true;
      stream_head_.emplace(http::status::ok, 11);
      stream_head_->set(http::field::content_type, stream_type_);
      set_common_fields(*stream_head_, false);
      stream_head_->chunked(true);
      stream_head_->keep_alive(keep_alive_ && !core_->stopping);
      head_serializer_.emplace(*stream_head_);
      stream_.expires_after(settings().write_timeout);
      http::async_write_header(stream_, *head_serializer_,
                               [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec) return self->bridge_->send_failed();
                                 self->send_chunk();
                               });
      return;
    }
    send_chunk();
  }

  void send_chunk() {
    stream_.expires_after(settings().write_timeout);
    sent_bytes_ += sending_.size();
    net::async_write(stream_, http::make_chunk(net::buffer(sending_)),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->bridge_->send_failed();
                       self->send_queued();
                     });
  }

  void batch_done(const batch_outcome& outcome) {
    --core_->batches;
    const bool network_failed = bridge_->network_failed();
    bridge_.reset();
    status_ = 200;
    if (network_failed && !(body_too_long_ && !head_sent_)) {
      log_request(sent_bytes_);
      return close_now();
    }
    switch (outcome.stop) {
      case batch_stop::finished: break;
      case batch_stop::file_error:
        if (head_sent_) break;
        return refuse(400, "line " + std::to_string(outcome.line) + ": " + outcome.message);
      case batch_stop::read_error:
        if (body_too_long_ && !head_sent_) return refuse_body_size();
        log_request(sent_bytes_);
        return close_now();
      case batch_stop::write_error:
      case batch_stop::interrupted:  // the service sets no stop flag; an end all the same
        log_request(sent_bytes_);
        return close_now();
    }
    if (outcome.stop != batch_stop::finished) {
      // Rows went out before the file proved unusable: the answer ends
      // without its last chunk, so that no client takes it for whole.
      log_request(sent_bytes_);
      return close_now();
    }
    const bool keep_alive = keep_alive_ && !core_->stopping && piecewise_->is_done();
    if (!head_sent_) {
      // Nothing at all to write (JSON Lines of a file with a header alone).
      http_answer empty;
      empty.content_type = stream_type_;
      piecewise_.reset();
      return send(std::move(empty), keep_alive);
    }
    stream_.expires_after(settings().write_timeout);
    net::async_write(stream_, http::make_chunk_last(),
                     [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                       self->log_request(self->sent_bytes_);
                       self->piecewise_.reset();
                       if (ec) return self->close_now();
                       if (!keep_alive) return self->close_gracefully();
                       self->read_request();
                     });
  }

  beast::tcp_stream stream_;
  std::shared_ptr<http_server::core> core_;
  beast::flat_buffer buffer_;
  std::list<std::weak_ptr<connection>>::iterator place_;
  bool listed_ = false;
  std::string remote_;

  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> whole_;
  std::optional<http::request_parser<http::buffer_body>> piecewise_;
  std::optional<http::response<http::empty_body>> continue_;
  http::response<http::string_body> response_;
  std::optional<http::response<http::empty_body>> stream_head_;
  std::optional<http::response_serializer<http::empty_body>> head_serializer_;

  bool idle_ = false;
  bool keep_alive_ = false;
  bool head_ = false;
  bool expects_continue_ = false;
  std::string method_;
  std::string target_;
  std::string content_type_;
  std::string origin_;
  request_view view_;
  std::chrono::steady_clock::time_point started_;
  unsigned status_ = 0;

  std::shared_ptr<batch_bridge> bridge_;
  std::string_view stream_type_;
  std::vector<char> piece_;
  std::string sending_;
  std::size_t sent_bytes_ = 0;
  bool head_sent_ = false;
  bool body_too_long_ = false;

  std::array<char, 4096> drain_buffer_{};
  std::size_t drained_ = 0;
};

void http_server::core::accept() {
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
    if (self->connections.fetch_add(1) >= self->settings.max_connections) {
      --self->connections;
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      std::make_shared<connection>(std::move(socket), self)->start();
    }
    self->accept();
  });
}

void http_server::core::begin_stop() {
  if (stopping.exchange(true)) return;
  beast::error_code ec;
  acceptor.close(ec);
  signals.cancel(ec);
  retry.cancel();
  std::vector<std::shared_ptr<connection>> now_open;
  {
    std::lock_guard lock(list_mutex);
    for (const std::weak_ptr<connection>& weak : open) {
      if (std::shared_ptr<connection> strong = weak.lock()) now_open.push_back(std::move(strong));
    }
  }
  for (const std::shared_ptr<connection>& c : now_open) c->stop_if_idle();
}

http_server::http_server(const service& answers, server_settings settings)
    : core_(std::make_shared<core>(answers, std::move(settings))) {}

http_server::~http_server() = default;

bool http_server::listen(std::string& error) {
  const server_settings& settings = core_->settings;
  const std::string where = (settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host) +
                            ":" + std::to_string(settings.port);
  beast::error_code ec;
  const net::ip::address address = net::ip::make_address(settings.host == "localhost" ? "127.0.0.1" : settings.host, ec);
  if (ec) {
    error = "--host: \"" + settings.host + "\" is not an IP address (127.0.0.1, ::1, 0.0.0.0, ...)";
    return false;
  }
  core_->loopback_only = address.is_loopback();
  const tcp::endpoint endpoint(address, settings.port);
  const auto fail = [&](std::string_view step) {
    error = "cannot " + std::string(step) + " " + where + ": " + ec.message();
    return false;
  };
  core_->acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail("listen on");
  core_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  core_->acceptor.bind(endpoint, ec);
  if (ec) return fail("listen on");
  core_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen on");
  return true;
}

unsigned short http_server::port() const {
  beast::error_code ec;
  return core_->acceptor.local_endpoint(ec).port();
}

std::string http_server::url() const {
  beast::error_code ec;
  return "http://" + describe(core_->acceptor.local_endpoint(ec)) + "/";
}

void http_server::run() {
  core_->signals.async_wait([self = core_](beast::error_code ec, int) {
    if (!ec) self->begin_stop();
  });
  net::dispatch(core_->acceptor_strand, [self = core_] { self->accept(); });
  std::vector<std::thread> threads;
  const unsigned count = std::max(1u, core_->settings.threads);
  for (unsigned i = 1; i < count; ++i) threads.emplace_back([this] { core_->io.run(); });
  core_->io.run();
  for (std::thread& thread : threads) thread.join();
  core_->wait_for_batch_threads();
}

void http_server::stop() {
  net::post(core_->acceptor_strand, [self = core_] { self->begin_stop(); });
}
