#include "serve/batch_bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "batch/batch_run.h"
#include "io/memory_devices.h"

namespace {

// The connection's side of a bridge, on a thread of its own as a strand
// would be: it hands the body over in pieces of `piece` bytes and collects
// what the batch sends, or fails as told.
class fake_connection {
 public:
  fake_connection(std::string body, std::size_t piece) : body_(std::move(body)), piece_(piece) {
    worker_ = std::thread([this] { work(); });
  }
  ~fake_connection() {
    post({});
    worker_.join();
  }

  batch_bridge bridge{[this] { post([this] { read_piece(); }); }, [this] { post([this] { send(); }); }};
  std::string sent;
  bool fail_sends_after_first = false;  // the client goes away once the answer has begun
  bool fail_body_at_end = false;        // the body breaks off instead of ending
  std::size_t pieces_read = 0;

 private:
  void post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    ready_.notify_one();
  }
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (!job) return;
      job();
    }
  }
  void read_piece() {
    if (at_ == body_.size()) return bridge.body_ended(fail_body_at_end);
    const std::size_t count = std::min(piece_, body_.size() - at_);
    ++pieces_read;
    bridge.piece_arrived(body_.data() + at_, count);
    at_ += count;
  }
  void send() {
    for (;;) {
      bridge.take_queue(taken_);
      if (taken_.empty()) return;
      if (fail_sends_after_first && !sent.empty()) return bridge.send_failed();
      sent += taken_;
    }
  }

  std::string body_;
  std::size_t piece_;
  std::size_t at_ = 0;
  std::string taken_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::thread worker_;
};

std::string sites(int rows) {
  std::string text = "site_id,region,area,slope,precip\n";
  for (int i = 0; i < rows; ++i) text += "S" + std::to_string(i) + "," + std::to_string(1 + i % 3) + ",100,10,56\n";
  return text;
}

std::string batch_in_memory(const std::string& body) {
  memory_input input(body);
  memory_output output;
  EXPECT_EQ(run_batch(input, output, batch_options{}).stop, batch_stop::finished);
  return output.bytes;
}

TEST(BatchBridge, TheBatchOverTheBridgeWritesWhatItWritesInMemory) {
  // On the batch's thread alone, and on threads of its own beside it.
  for (const int jobs : {1, 3}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SCOPED_TRACE(testing::Message() << jobs << " jobs, pieces of " << piece);
      const std::string body = sites(piece == 1 ? 50 : 5000);
      fake_connection connection(body, piece);
      batch_options options;
      options.jobs = jobs;
      options.chunk_bytes = 256;  // the bodies longer than a chunk, so that the threads start
      const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, options);
      connection.bridge.drain();
      EXPECT_EQ(outcome.stop, batch_stop::finished);
      EXPECT_FALSE(connection.bridge.network_failed());
      EXPECT_EQ(connection.sent, batch_in_memory(body));
      EXPECT_EQ(outcome.threads.estimating, jobs > 1 ? jobs : 0);
      if (jobs > 1) {
        EXPECT_GT(outcome.threads.chunks_estimated, 0);
      }
    }
  }
}

TEST(BatchBridge, AClientGoneStopsTheBatchBeforeTheRestOfTheBody) {
  const std::string body = sites(100000);
  fake_connection connection(body, 4096);
  connection.fail_sends_after_first = true;
  const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, batch_options{});
  connection.bridge.drain();
  EXPECT_EQ(outcome.stop, batch_stop::write_error);
  EXPECT_TRUE(connection.bridge.network_failed());
  // Every piece is read after the output before it is handed on: the failed
  // send is seen on the next piece or the one after.
  EXPECT_LT(connection.pieces_read, 5u);
}

TEST(BatchBridge, ABodyThatBreaksOffIsAReadError) {
  fake_connection connection(sites(10), 16);
  connection.fail_body_at_end = true;
  const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, batch_options{});
  connection.bridge.drain();
  EXPECT_EQ(outcome.stop, batch_stop::read_error);
  EXPECT_TRUE(connection.bridge.network_failed());
}

}  // namespace
