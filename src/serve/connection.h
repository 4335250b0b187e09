#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "serve/batch_stream.h"
#include "serve/beast.h"
#include "serve/server_core.h"
#include "serve/service.h"

// One client connection, its operations one after another on its strand:
// a request's header, then its body read whole and answered by the service,
// or (for a request the service streams) a batch_stream; then the next
// request, or the end of the connection.
class connection : public std::enable_shared_from_this<connection> {
 public:
  connection(tcp::socket&& socket, std::shared_ptr<http_server::core> shared);
  ~connection();
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  void start();
  // A stop closes a connection waiting for its next request; one in the
  // middle of a request finishes it first.
  void stop_if_idle();
  // The end of the grace after a stop: closed, in the middle of a request or not.
  void stop_now();

 private:
  friend class batch_stream;  // a batch's body and answer go over this connection

  const server_settings& settings() const { return core_->settings; }

  void read_request();
  void read_request_line();
  void on_header(beast::error_code ec, std::size_t header_bytes);
  // The request's parts, from its header just read; false when it is refused.
  bool take_request(std::size_t header_bytes);
  bool cors_allowed() const { return !settings().cors_origin.empty() && origin_ == settings().cors_origin; }
  bool refused_whatever_the_body();
  void continue_then(std::function<void()> next);
  void make_room_for_body();
  // How long the read of a body may wait now, `body_bytes` of it come: the
  // read timeout, or less as the request's deadline nears.
  std::chrono::steady_clock::duration body_read_time(std::size_t body_bytes) const;
  void read_whole_body();
  void on_body(beast::error_code ec, std::size_t);
  void answer_elsewhere();
  // Claims room for the body from the memory for bodies; false when it does not fit.
  bool claim_body_memory();
  void release_body_memory();

  void refuse(unsigned status, std::string message);
  void refuse_body_size();
  template <class Message>
  void set_common_fields(Message& message, bool cacheable) const;
  void answer_preflight();
  void send(http_answer answer, bool keep_alive);
  void write_response(bool keep_alive);
  void log_request(std::size_t bytes) const;

  void close_gracefully();
  void drain();
  void close_now();

  beast::tcp_stream stream_;
  std::shared_ptr<http_server::core> core_;
  beast::flat_buffer buffer_;
  std::list<std::weak_ptr<connection>>::iterator place_;
  bool listed_ = false;
  std::string remote_;

  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> whole_;
  std::optional<http::response<http::empty_body>> continue_;
  http::response<http::string_body> response_;
  std::optional<batch_stream> batch_;  // the batch of the request, when it streams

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

  std::array<char, 4096> drain_buffer_{};
  std::size_t drained_ = 0;
  // What is still to come of a refused batch's body: read and dropped
  // before the close, each piece within the read timeout, so that a client
  // that reads only once it has sent all still gets the refusal.
  std::size_t unread_body_ = 0;
  std::size_t claimed_ = 0;  // of the server's memory for bodies
};
