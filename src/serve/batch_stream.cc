#include "serve/batch_stream.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "batch/chunked_run.h"
#include "serve/connection.h"

namespace {

// Asio's own rule writes at most 64 KiB a system call; the answer's chunks
// are megabytes, and each call costs a timer and a hand-over besides: the
// socket takes what it has room for.
std::size_t whole_buffers(const beast::error_code& ec, std::size_t) {
  return ec ? 0 : std::numeric_limits<std::size_t>::max();
}

}  // namespace

batch_stream::batch_stream(connection& owner) : owner_(owner), write_deadline_(owner.stream_.get_executor()) {}

void batch_stream::start(stream_plan plan) {
  connection& c = owner_;
  if (plan.refused) return c.send(std::move(plan.refusal), c.keep_alive_ && c.header_->is_done());
  batch_pool::ticket worker = c.core_->batches.reserve();
  if (!worker) {
    http_answer busy;
    busy.status = 503;
    busy.content_type = json_type;
    busy.body = error_body("too many batches at once: try again in a moment");
    busy.retry_after = "1";
    return c.send(std::move(busy), false);
  }
  content_type_ = plan.content_type;
  body_.emplace(std::move(*c.header_));
  body_->body_limit(c.settings().max_body);
  piece_.resize(piece_size);
  c.make_room_for_body();
  const auto self = c.shared_from_this();
  bridge_ = std::make_shared<batch_bridge>(
      [self] { net::post(self->stream_.get_executor(), [self] { self->batch_->read_piece(); }); },
      [self] { net::post(self->stream_.get_executor(), [self] { self->batch_->send_queued(); }); },
      c.settings().scratch_directory);
  // The batch estimates on as many threads as the server answers on, up to
  // the batch's own default limit (past it the one writing thread is).
  plan.options.jobs = std::min(static_cast<int>(c.settings().threads), most_default_jobs);
  // The worker is the connection's from here: dropped with it if the client
  // goes before its body is asked for.
  auto kept = std::make_shared<batch_pool::ticket>(std::move(worker));
  c.continue_then([this, options = plan.options, kept] { run(options, std::move(*kept)); });
}

void batch_stream::run(batch_options options, batch_pool::ticket worker) {
  // The io_context runs until the batch has ended and said so.
  auto work = std::make_shared<net::executor_work_guard<net::io_context::executor_type>>(
      net::make_work_guard(owner_.core_->io));
  std::move(worker).run([owner = owner_.shared_from_this(), bridge = bridge_, options, work]() mutable {
    const batch_outcome outcome = run_batch(*bridge, *bridge, options);
    bridge->drain();
    net::post(owner->stream_.get_executor(), [owner, outcome] { owner->batch_->done(outcome); });
    // What the job holds goes before the worker is free, and the work last,
    // so that the server's threads wait for all of it.
    bridge.reset();
    owner.reset();
    work.reset();
  });
}

void batch_stream::read_piece() {
  connection& c = owner_;
  if (reading_ || !bridge_) return;
  if (body_->is_done()) return body_whole();
  body_->get().body().data = piece_.data();
  body_->get().body().size = piece_.size();
  c.stream_.expires_after(c.body_read_time(body_bytes_));
  reading_ = true;
  http::async_read_some(c.stream_, c.buffer_, *body_,
                        [self = c.shared_from_this(), bridge = bridge_](beast::error_code ec, std::size_t) {
                          self->batch_->piece_read(ec, bridge);
                        });
}

void batch_stream::piece_read(beast::error_code ec, const std::shared_ptr<batch_bridge>& bridge) {
  reading_ = false;
  if (ended_) return done(*ended_);
  if (ec == http::error::need_buffer) ec = {};
  if (ec) {
    body_too_long_ = ec == http::error::body_limit;
    return bridge->body_ended(true);
  }
  const std::size_t count = piece_.size() - body_->get().body().size;
  body_bytes_ += count;
  // Else the bridge calls for the next piece when it wants it; the body's
  // end is seen at once all the same.
  if (count > 0 && !bridge->body_arrived(piece_.data(), count) && !body_->is_done()) return;
  read_piece();
}

// The body has all come: a write of the answer under way, which had no time
// limit while the client was sending, has the write timeout from now on.
void batch_stream::body_whole() {
  connection& c = owner_;
  if (body_read_) return;
  body_read_ = true;
  bridge_->body_ended(false);
  if (!writing_) return;
  write_deadline_.expires_after(c.settings().write_timeout);
  write_deadline_.async_wait([self = c.shared_from_this(), write = writes_](beast::error_code ec) {
    if (ec) return;  // the write ended in time
    if (self->batch_->writing_ && self->batch_->writes_ == write) self->close_now();
  });
}

void batch_stream::begin_write() {
  connection& c = owner_;
  writing_ = true;
  ++writes_;
  if (body_read_) {
    c.stream_.expires_after(c.settings().write_timeout);
  } else {
    c.stream_.expires_never();
  }
}

void batch_stream::written(beast::error_code ec, bool chunk_next, const std::shared_ptr<batch_bridge>& bridge) {
  writing_ = false;
  write_deadline_.cancel();
  // (After a body that could not be read, the batch may have ended first.)
  if (ec || !bridge_) return bridge->send_failed();
  if (chunk_next) return send_chunk();
  send_queued();
}

void batch_stream::send_queued() {
  connection& c = owner_;
  if (!bridge_) return;
  bridge_->take_queue(sending_);
  if (sending_.empty()) return;
  if (head_sent_) return send_chunk();
  head_sent_ = true;
  head_.emplace(http::status::ok, 11);
  head_->set(http::field::content_type, content_type_);
  c.set_common_fields(*head_, false);
  head_->chunked(true);
  head_->keep_alive(c.keep_alive_ && !c.core_->stopping);
  head_serializer_.emplace(*head_);
  begin_write();
  http::async_write_header(c.stream_, *head_serializer_,
                           [self = c.shared_from_this(), bridge = bridge_](beast::error_code ec, std::size_t) {
                             self->batch_->written(ec, true, bridge);
                           });
}

void batch_stream::send_chunk() {
  connection& c = owner_;
  sent_bytes_ += sending_.size();
  begin_write();
  net::async_write(c.stream_, http::make_chunk(net::buffer(sending_)), whole_buffers,
                   [self = c.shared_from_this(), bridge = bridge_](beast::error_code ec, std::size_t) {
                     self->batch_->written(ec, false, bridge);
                   });
}

// The most of the body still to come: what its length leaves, or for a
// chunked body, what its limit does. (GCC 12 with the sanitizers takes the
// empty boost::optional that Beast returns for a chunked body as read
// uninitialized; it is not.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::size_t batch_stream::body_left() const {
  const std::size_t limit = owner_.settings().max_body;
  const std::size_t left = limit > body_bytes_ ? limit - body_bytes_ : 0;
  if (const auto declared = body_->content_length_remaining()) return std::min<std::size_t>(*declared, left);
  return left;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void batch_stream::close_after(std::size_t bytes) {
  owner_.log_request(bytes);
  owner_.close_now();
}

void batch_stream::done(const batch_outcome& outcome) {
  connection& c = owner_;
  if (reading_) {
    // A read of the body is under way (the batch ended before the body
    // did): it ends first, so that the answer has the socket to itself.
    ended_ = outcome;
    return c.stream_.cancel();
  }
  write_deadline_.cancel();
  const bool network_failed = bridge_->network_failed();
  const std::string hold_problem = bridge_->hold_problem();
  bridge_.reset();
  c.status_ = 200;
  const bool refusable = !head_sent_;  // nothing sent yet: the answer may still be a refusal
  if (refusable && !body_->is_done()) c.unread_body_ = body_left();
  if (network_failed && refusable && !hold_problem.empty()) {
    return c.refuse(503, "the request's body cannot be held: " + hold_problem);
  }
  if (network_failed && !(body_too_long_ && refusable)) return close_after(sent_bytes_);
  switch (outcome.stop) {
    case batch_stop::finished: return finish();
    case batch_stop::file_error:
      if (refusable) return c.refuse(400, "line " + std::to_string(outcome.line) + ": " + outcome.message);
      // Rows went out before the file proved unusable: the answer ends
      // without its last chunk, so that no client takes it for whole.
      return close_after(sent_bytes_);
    case batch_stop::read_error:
      if (body_too_long_ && refusable) return c.refuse_body_size();
      return close_after(sent_bytes_);
    case batch_stop::write_error:
    case batch_stop::interrupted:  // the service sets no stop flag; an end all the same
      return close_after(sent_bytes_);
  }
  close_after(sent_bytes_);
}

void batch_stream::finish() {
  connection& c = owner_;
  const bool keep_alive = c.keep_alive_ && !c.core_->stopping && body_->is_done();
  if (!head_sent_) {
    // Nothing at all to write (JSON Lines of a file with a header alone).
    http_answer empty;
    empty.content_type = content_type_;
    return c.send(std::move(empty), keep_alive);
  }
  c.stream_.expires_after(c.settings().write_timeout);
  net::async_write(c.stream_, http::make_chunk_last(),
                   [self = c.shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                     self->log_request(self->batch_->sent_bytes_);
                     if (ec) return self->close_now();
                     if (!keep_alive) return self->close_gracefully();
                     self->read_request();
                   });
}
