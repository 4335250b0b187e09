#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "io/streams.h"
#include "serve/body_store.h"

// A batch running on a worker of the server's pool, between a connection and
// run_batch: the batch's input device takes the body's bytes as the
// connection reads them, its output device queues bytes for the connection
// to send as chunks. The batch's threads block; the connection's side never
// does (it runs on the server's threads, which serve every connection).
//
//   batch threads                         connection (its strand)
//   read()  -> takes what is held, or     read_piece(): reads, body_arrived()
//              asks for a piece, waits      (on at once while it says so)
//   write() -> queues, asks for a send    send_queue(): take_queue(), sends
//   drain() -> waits until all is sent    ... or send_failed()
//
// The body is read ahead of the batch, its bytes held (body_store.h) up to
// a read-ahead (8 MiB), so that the batch seldom waits for the network.
// Past that the connection reads on only while the batch's output is held
// back, waiting for the client to read the answer: a client that sends its
// whole body before it reads anything (many simple clients do) gets its
// whole answer all the same, the rest of its body held in a scratch file
// meanwhile, while a client that reads as it sends is read at the batch's
// pace and costs no file. The body's limit (--max-body) bounds what is
// held; the output queued stays within `queued_output`.
struct bridge_limits {
  // Output waiting to be sent holds the batch back once it is larger than this.
  std::size_t queued_output = std::size_t{8} << 20;
  // The body's bytes held ahead of the batch, and in memory, at most.
  std::size_t read_ahead = std::size_t{8} << 20;
};

class batch_bridge final : public input_device, public output_device {
 public:
  // `read_piece` and `send_queue` hand the work to the connection (they post
  // to its strand and return at once); a body held past the read-ahead goes
  // to a scratch file in `scratch_directory`.
  batch_bridge(std::function<void()> read_piece, std::function<void()> send_queue, std::string scratch_directory,
               bridge_limits limits = {})
      : read_piece_(std::move(read_piece)),
        send_queue_(std::move(send_queue)),
        limits_(limits),
        held_(limits.read_ahead, std::move(scratch_directory)) {}

  // The batch's side. read() is -1 once the body could not be read or held
  // (the client gone, a timeout, the body too long, no room for it), 0 at
  // its end.
  long read(char* into, std::size_t most) override;
  // Whether a read now waits for the network: nothing of the body is held.
  bool may_wait() override;
  // Fails once a send has failed or the body could not be read: the batch
  // then stops.
  bool write(const char* from, std::size_t count, std::size_t& done) override;
  // Waits until every byte queued has been sent, or could not be (or the
  // body could not be read: then a send may still be under way).
  void drain();

  // The connection's side. The piece's bytes are copied: the connection
  // reads on into the same room. True when it is to read the next piece at
  // once; false when it is to wait until read_piece is called again (or
  // the body could not be held).
  bool body_arrived(const char* bytes, std::size_t count);
  void body_ended(bool failed);
  // The bytes to send next, taken from the queue; empty when it is empty,
  // and then the sending ends until the next write.
  void take_queue(std::string& into);
  void send_failed();
  // Whether the body could not be read or held, or the answer not be sent.
  bool network_failed();
  // Why the body could not be held (its scratch file), or empty.
  std::string hold_problem();

 private:
  // The connection asked for the next piece, unless it is reading already.
  void ask_for_body(std::unique_lock<std::mutex>& lock);
  bool body_wanted() const;

  std::function<void()> read_piece_;
  std::function<void()> send_queue_;
  const bridge_limits limits_;
  std::mutex mutex_;
  std::condition_variable changed_;
  body_store held_;
  std::string hold_problem_;
  bool reading_ = false;  // the connection reads, or is asked to
  bool ended_ = false;
  bool failed_ = false;
  std::string queued_;
  bool writing_ = false;
  bool write_failed_ = false;
  bool held_back_ = false;  // a write waits for the queue to go out
};
