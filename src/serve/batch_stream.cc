#include "serve/batch_stream.h"

#include <utility>

#include "serve/connection.h"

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
      [self] { net::post(self->stream_.get_executor(), [self] { self->batch_->send_queued(); }); });
  // The worker is the connection's from here: dropped with it if the client
  // goes before its body is asked for.
  auto kept = std::make_shared<batch_pool::ticket>(std::move(worker));
  c.continue_then([this, options = plan.options, kept] { run(options, std::move(*kept)); });
}

void batch_stream::run(const batch_options& options, batch_pool::ticket worker) {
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
  if (body_->is_done()) return bridge_->body_ended(false);
  body_->get().body().data = piece_.data();
  body_->get().body().size = piece_.size();
  c.stream_.expires_after(c.settings().read_timeout);
  http::async_read_some(c.stream_, c.buffer_, *body_, [self = c.shared_from_this()](beast::error_code ec, std::size_t) {
    batch_stream& stream = *self->batch_;
    if (ec == http::error::need_buffer) ec = {};
    const std::size_t count = stream.piece_.size() - stream.body_->get().body().size;
    if (ec) {
      stream.body_too_long_ = ec == http::error::body_limit;
      return stream.bridge_->body_ended(true);
    }
    if (count > 0) return stream.bridge_->piece_arrived(stream.piece_.data(), count);
    stream.read_piece();
  });
}

void batch_stream::send_queued() {
  connection& c = owner_;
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
  c.stream_.expires_after(c.settings().write_timeout);
  http::async_write_header(c.stream_, *head_serializer_,
                           [self = c.shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->batch_->bridge_->send_failed();
                             self->batch_->send_chunk();
                           });
}

void batch_stream::send_chunk() {
  connection& c = owner_;
  c.stream_.expires_after(c.settings().write_timeout);
  sent_bytes_ += sending_.size();
  net::async_write(c.stream_, http::make_chunk(net::buffer(sending_)),
                   [self = c.shared_from_this()](beast::error_code ec, std::size_t) {
                     if (ec) return self->batch_->bridge_->send_failed();
                     self->batch_->send_queued();
                   });
}

void batch_stream::close_after(std::size_t bytes) {
  owner_.log_request(bytes);
  owner_.close_now();
}

void batch_stream::done(const batch_outcome& outcome) {
  connection& c = owner_;
  const bool network_failed = bridge_->network_failed();
  bridge_.reset();
  c.status_ = 200;
  const bool refusable = !head_sent_;  // nothing sent yet: the answer may still be a refusal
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
