#include "serve/connection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "numbers/number_format.h"
#include "table/quoted.h"

namespace {

// Images from the service, and the data: image that the map's library puts
// in place of a tile it drops.
constexpr std::string_view content_security_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// After an answer that closes the connection, what the client still sends is
// read and dropped for a while, so that the close does not reset the
// connection before the client has read the answer.
constexpr std::size_t drain_limit = std::size_t{1} << 20;
constexpr std::chrono::seconds drain_time{1};

// A body from this size on is answered off the threads of the sockets.
constexpr std::size_t answered_elsewhere_from = std::size_t{64} << 10;

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Exactly a loopback name or address, with an optional port of digits:
//   "127.0.0.1:8080", "[::1]:8080", "localhost" -> true
//   "[::1]evil.example", "localhost.evil.example", "127.0.0.1:" -> false
bool is_loopback_host(std::string_view host) {
  std::string_view name = host;
  std::string_view port;
  const std::size_t colon = host.starts_with('[') ? host.find(']') + 1 : host.find(':');
  if (host.starts_with('[') && colon == 0) return false;  // no closing bracket
  if (colon < host.size()) {
    name = host.substr(0, colon);
    port = host.substr(colon);
    if (port.size() < 2 || port.size() > 6 || port[0] != ':' || !all_digits(port.substr(1))) return false;
  }
  if (beast::iequals(name, "localhost")) return true;
  boost::system::error_code ec;
  if (name.starts_with('[') && name.ends_with(']')) {
    const net::ip::address_v6 address = net::ip::make_address_v6(std::string(name.substr(1, name.size() - 2)), ec);
    return !ec && address.is_loopback();
  }
  const net::ip::address_v4 address = net::ip::make_address_v4(std::string(name), ec);
  return !ec && address.is_loopback();
}

// The transfer codings of a request, in order, from all its
// Transfer-Encoding fields: "chunked", or "gzip, chunked" -> {"gzip", "chunked"}.
template <class Fields>
std::vector<std::string_view> transfer_codings(const Fields& fields) {
  std::vector<std::string_view> codings;
  for (auto [field, end] = fields.equal_range(http::field::transfer_encoding); field != end; ++field) {
    std::string_view rest = field->value();
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      std::string_view coding = rest.substr(0, comma);
      rest.remove_prefix(std::min(comma + 1, rest.size()));
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      if (!coding.empty()) codings.push_back(coding);  // a list may hold empty elements
    }
  }
  return codings;
}

// Bytes from a client, fit for a log line on a terminal.
void append_printable(std::string& line, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte >= 0x7F || c == '"' ? '?' : c;
  }
}

}  // namespace

connection::connection(tcp::socket&& socket, std::shared_ptr<http_server::core> shared)
    : stream_(std::move(socket)),
      core_(std::move(shared)),
      buffer_(core_->settings.max_request_line + core_->settings.max_header + 2 * batch_stream::piece_size) {
  boost::system::error_code ec;
  // Answers go out in pieces (a chunk's size line, its bytes): none may
  // wait for the client's acknowledgement of the one before.
  stream_.socket().set_option(tcp::no_delay(true), ec);
  const tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
  if (!ec) remote_ = endpoint_text(remote);
}

connection::~connection() {
  release_body_memory();
  --core_->connections;
  std::lock_guard lock(core_->list_mutex);
  if (listed_) core_->open.erase(place_);
}

void connection::start() {
  {
    std::lock_guard lock(core_->list_mutex);
    place_ = core_->open.insert(core_->open.end(), weak_from_this());
    listed_ = true;
  }
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read_request(); });
}

void connection::stop_if_idle() {
  net::post(stream_.get_executor(), [self = shared_from_this()] {
    if (self->idle_) self->close_now();
  });
}

void connection::stop_now() {
  net::post(stream_.get_executor(), [self = shared_from_this()] { self->close_now(); });
}

void connection::read_request() {
  if (core_->stopping) return close_now();
  idle_ = true;
  stream_.expires_after(settings().read_timeout);
  read_request_line();
}

// The request line is awaited alone, so that one past its limit is refused
// as soon as the limit is passed, whether or not its line end has come;
// then the header fields, within their own limit.
void connection::read_request_line() {
  const std::string_view bytes(static_cast<const char*>(buffer_.data().data()), buffer_.data().size());
  const std::size_t room = settings().max_request_line + 2;  // the line and its CRLF
  const std::size_t line_end = bytes.substr(0, room).find('\n');
  if (line_end != std::string_view::npos) {
    header_.emplace();
    header_->header_limit(static_cast<std::uint32_t>(line_end + 1 + settings().max_header));
    header_->body_limit(settings().max_body);
    return http::async_read_header(stream_, buffer_, *header_,
                                   beast::bind_front_handler(&connection::on_header, shared_from_this()));
  }
  if (bytes.size() >= room) {
    idle_ = false;
    started_ = std::chrono::steady_clock::now();
    return refuse(414, "the request line is longer than " + std::to_string(settings().max_request_line) + " bytes");
  }
  const std::size_t piece = std::min<std::size_t>(drain_buffer_.size(), buffer_.max_size() - buffer_.size());
  stream_.async_read_some(buffer_.prepare(piece), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->buffer_.commit(n);
    if (ec) return self->close_now();
    self->read_request_line();
  });
}

void connection::on_header(beast::error_code ec, std::size_t header_bytes) {
  idle_ = false;
  started_ = std::chrono::steady_clock::now();
  // (The request line has come whole, within its limit: read_request_line.)
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    return refuse(431,
                  "the request's header fields are longer than " + std::to_string(settings().max_header) + " bytes");
  }
  if (ec == http::error::body_limit) return refuse_body_size();
  if (is_disconnect(ec)) return close_now();
  if (ec.category() == http::make_error_code(http::error::bad_target).category()) {
    return refuse(400, "the request is not HTTP/1.1: " + ec.message());
  }
  if (ec) return close_now();
  if (!take_request(header_bytes)) return;

  if (method_ == "OPTIONS" && cors_allowed()) return answer_preflight();
  if (core_->answers.streams(view_)) {
    batch_.emplace(*this);
    return batch_->start(core_->answers.plan_stream(view_));
  }
  if (expects_continue_ && refused_whatever_the_body()) return;
  if (!claim_body_memory()) {
    http_answer busy;
    busy.status = 503;
    busy.content_type = json_type;
    busy.body = error_body("too many request bodies in memory at once (--max-memory): try again in a moment");
    busy.retry_after = "1";
    return send(std::move(busy), false);
  }
  whole_.emplace(std::move(*header_));
  whole_->body_limit(settings().max_body);
  continue_then([this] { read_whole_body(); });
}

bool connection::take_request(std::size_t header_bytes) {
  const auto& request = header_->get();
  method_ = request.method_string();
  target_ = request.target();
  content_type_ = request[http::field::content_type];
  origin_ = request[http::field::origin];
  keep_alive_ = request.keep_alive();
  head_ = request.method() == http::verb::head;
  if (target_.size() > settings().max_request_line) {
    refuse(414, "the request line is longer than " + std::to_string(settings().max_request_line) + " bytes");
    return false;
  }
  // The header fields' part of what was read: all of it but the request line.
  if (header_bytes > method_.size() + target_.size() + 11 + settings().max_header) {
    refuse(431, "the request's header fields are longer than " + std::to_string(settings().max_header) + " bytes");
    return false;
  }
  if (!target_.starts_with('/')) {
    refuse(400, "the request target must be a path, starting with /");
    return false;
  }
  if (request.count(http::field::host) > 1) {
    refuse(400, "the request has more than one Host field");
    return false;
  }
  if (core_->loopback_only && !is_loopback_host(request[http::field::host])) {
    refuse(421, "this server answers only requests to a loopback name (127.0.0.1, localhost, [::1]), not " +
                    quoted_excerpt(request[http::field::host]));
    return false;
  }
  // Only "chunked", once and last, is a coding this server reads: with any
  // other ("gzip", "chunked, identity") the body's end is unknown, and the
  // body would be read as the connection's next request.
  if (request.count(http::field::transfer_encoding) > 0) {
    const std::vector<std::string_view> codings = transfer_codings(request);
    if (codings.size() != 1 || !beast::iequals(codings[0], "chunked")) {
      refuse(400, "the request's Transfer-Encoding " + quoted_excerpt(request[http::field::transfer_encoding]) +
                      " is not one this server reads: chunked alone");
      return false;
    }
  }
  const std::size_t question = target_.find('?');
  view_.method = method_;
  view_.path = std::string_view(target_).substr(0, question);
  view_.query = question == std::string::npos ? std::string_view{} : std::string_view(target_).substr(question + 1);
  view_.content_type = content_type_;
  expects_continue_ = beast::iequals(request[http::field::expect], "100-continue");
  return true;
}

// A client that asked for "Expect: 100-continue" and whose request is
// refused for its method or path whatever its body (405, 404) gets that
// answer at once, not 100 Continue, and the connection closes: its body is
// never read.
bool connection::refused_whatever_the_body() {
  http_answer answer;
  core_->answers.answer(view_, std::string_view{}, answer);
  if (answer.status != 404 && answer.status != 405) return false;
  send(std::move(answer), false);
  return true;
}

// A client that asked for "Expect: 100-continue" is told to send its body.
void connection::continue_then(std::function<void()> next) {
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
void connection::make_room_for_body() {
  if (buffer_.capacity() - buffer_.size() < batch_stream::piece_size) {
    buffer_.reserve(buffer_.size() + batch_stream::piece_size);
  }
}

std::chrono::steady_clock::duration connection::body_read_time(std::size_t body_bytes) const {
  const auto allowed = settings().request_timeout + std::chrono::seconds(body_bytes / min_body_rate);
  const auto left = started_ + allowed - std::chrono::steady_clock::now();
  return std::clamp<std::chrono::steady_clock::duration>(left, std::chrono::steady_clock::duration::zero(),
                                                         settings().read_timeout);
}

void connection::read_whole_body() {
  if (!whole_->is_done()) make_room_for_body();
  stream_.expires_after(body_read_time(0));
  http::async_read(stream_, buffer_, *whole_, beast::bind_front_handler(&connection::on_body, shared_from_this()));
}

void connection::on_body(beast::error_code ec, std::size_t) {
  if (ec == http::error::body_limit) return refuse_body_size();
  if (is_disconnect(ec)) return close_now();
  if (ec) return refuse(400, "the request's body cannot be read: " + ec.message());
  if (whole_->get().body().size() >= answered_elsewhere_from) return answer_elsewhere();
  http_answer answer;
  core_->answers.answer(view_, whole_->get().body(), answer);
  whole_.reset();
  release_body_memory();
  send(std::move(answer), keep_alive_);
}

// (GCC 12 with the sanitizers takes the empty boost::optional that Beast
// returns for a body without a length as read uninitialized; it is not.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
bool connection::claim_body_memory() {
  const auto length = header_->content_length();
  const std::size_t claim = header_->chunked() ? settings().max_body : static_cast<std::size_t>(length.value_or(0));
  if (claim == 0) return true;
  std::size_t held = core_->bodies_in_memory.load();
  do {
    if (claim > settings().max_memory - std::min(held, settings().max_memory)) return false;
  } while (!core_->bodies_in_memory.compare_exchange_weak(held, held + claim));
  claimed_ = claim;
  return true;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void connection::release_body_memory() {
  core_->bodies_in_memory -= claimed_;
  claimed_ = 0;
}

// A large body's answer (a JSON array of many sites takes seconds) is
// worked out on a thread of the server's pool for answers, not on one that
// reads and writes sockets, so that other clients are answered meanwhile.
// Nothing else of the connection runs until it is sent: its strand waits.
void connection::answer_elsewhere() {
  auto work =
      std::make_shared<net::executor_work_guard<net::io_context::executor_type>>(net::make_work_guard(core_->io));
  net::post(core_->answering, [self = shared_from_this(), work] {
    auto answer = std::make_shared<http_answer>();
    self->core_->answers.answer(self->view_, self->whole_->get().body(), *answer);
    net::post(self->stream_.get_executor(), [self, answer, work] {
      self->whole_.reset();
      self->release_body_memory();
      self->send(std::move(*answer), self->keep_alive_);
    });
  });
}

void connection::refuse(unsigned status, std::string message) {
  http_answer answer;
  answer.status = status;
  answer.content_type = json_type;
  answer.body = error_body(message);
  send(std::move(answer), false);
}

void connection::refuse_body_size() {
  refuse(413, "the request's body is longer than " + std::to_string(settings().max_body) + " bytes (--max-body)");
}

template <class Message>
void connection::set_common_fields(Message& message, bool cacheable) const {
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

template void connection::set_common_fields(http::response<http::empty_body>&, bool) const;

void connection::answer_preflight() {
  response_ = {};
  response_.version(11);
  response_.result(204);
  set_common_fields(response_, false);
  response_.set(http::field::access_control_allow_methods, "GET, HEAD, POST");
  response_.set(http::field::access_control_allow_headers, "Content-Type");
  response_.set(http::field::access_control_max_age, "600");
  write_response(keep_alive_ && header_->is_done());
}

void connection::send(http_answer answer, bool keep_alive) {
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

void connection::write_response(bool keep_alive) {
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

void connection::log_request(std::size_t bytes) const {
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
void connection::close_gracefully() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  drained_ = 0;
  buffer_.clear();  // what was read and not parsed is dropped as well
  stream_.expires_after(unread_body_ > 0 ? settings().read_timeout : drain_time);
  drain();
}

void connection::drain() {
  // (A body's rest is read in the room the body was read in.)
  const net::mutable_buffer room =
      unread_body_ > 0 ? buffer_.prepare(batch_stream::piece_size) : net::buffer(drain_buffer_);
  stream_.async_read_some(room, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->drained_ += n;
    if (ec || self->drained_ > std::max(drain_limit, self->unread_body_)) return self->close_now();
    if (self->drained_ < self->unread_body_) self->stream_.expires_after(self->settings().read_timeout);
    self->drain();
  });
}

void connection::close_now() {
  idle_ = false;
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream_.close();
}
