#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "io/streams.h"

// A batch running on a worker of the server's pool, between a connection and
// run_batch: the batch's input device takes the body's pieces as the
// connection reads them, its output device queues bytes for the connection
// to send as chunks. The batch's thread blocks; the connection's side never
// does (it runs on the server's threads, which serve every connection).
//
//   batch thread                          connection (its strand)
//   read()  -> asks for a piece, waits    read_piece(): reads, piece_arrived()
//   write() -> queues, asks for a send    send_queue(): take_queue(), sends
//   drain() -> waits until all is sent    ... or send_failed()
class batch_bridge final : public input_device, public output_device {
 public:
  // Output waiting to be sent holds the batch back once it is larger than this.
  static constexpr std::size_t queued_output_limit = std::size_t{8} << 20;

  // `read_piece` and `send_queue` hand the work to the connection (they post
  // to its strand and return at once).
  batch_bridge(std::function<void()> read_piece, std::function<void()> send_queue)
      : read_piece_(std::move(read_piece)), send_queue_(std::move(send_queue)) {}

  // The batch's side. read() is -1 once the body could not be read (the
  // client gone, a timeout, the body too long), 0 at its end.
  long read(char* into, std::size_t most) override;
  // Fails once a send has failed: the batch then stops.
  bool write(const char* from, std::size_t count, std::size_t& done) override;
  // Waits until every byte queued has been sent, or could not be.
  void drain();

  // The connection's side. The piece's bytes stay the connection's, unread
  // by it until the batch asks for the next piece.
  void piece_arrived(const char* bytes, std::size_t count);
  void body_ended(bool failed);
  // The bytes to send next, taken from the queue; empty when it is empty,
  // and then the sending ends until the next write.
  void take_queue(std::string& into);
  void send_failed();
  // Whether the body could not be read or the answer not be sent.
  bool network_failed();

 private:
  std::function<void()> read_piece_;
  std::function<void()> send_queue_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* piece_ = nullptr;
  std::size_t piece_left_ = 0;
  bool reading_ = false;
  bool ended_ = false;
  bool failed_ = false;
  std::string queued_;
  bool writing_ = false;
  bool write_failed_ = false;
};
