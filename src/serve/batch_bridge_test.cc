#include "serve/batch_bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "batch/batch_run.h"
#include "io/memory_devices.h"

namespace {

// How a fake client behaves.
struct client_habits {
  bool fail_sends_after_first = false;  // it goes away once the answer has begun
  bool fail_body_at_end = false;        // its body breaks off instead of ending
  bool reads_after_sending = false;     // it reads nothing of the answer until its body is all sent
};

// The connection's side of a bridge, on a thread of its own as a strand
// would be: it hands the body over in pieces of `piece` bytes, for as long
// as the bridge wants them, and collects what the batch sends, or fails as
// told. A client that reads only after sending gives up (its sends fail)
// when nothing happens for a few seconds, so that a bridge that waits for
// ever fails the test instead of hanging it.
class fake_connection {
 public:
  fake_connection(std::string body, std::size_t piece, client_habits habits = {}, bridge_limits limits = {},
                  std::string scratch = temporary_directory())
      : bridge([this] { post([this] { read_piece(); }); }, [this] { post([this] { send(); }); }, std::move(scratch),
               limits),
        habits_(habits),
        body_(std::move(body)),
        piece_(piece) {
    worker_ = std::thread([this] { work(); });
  }
  ~fake_connection() {
    post({});
    worker_.join();
  }

  batch_bridge bridge;
  std::string sent;
  std::size_t pieces_read = 0;
  bool gave_up = false;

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
        if (!ready_.wait_for(lock, std::chrono::seconds(10), [&] { return !jobs_.empty(); })) {
          lock.unlock();
          give_up();
          continue;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (!job) return;
      job();
    }
  }
  void give_up() {
    if (!send_waiting_ || gave_up) return;
    gave_up = true;
    bridge.send_failed();
  }
  void read_piece() {
    while (at_ < body_.size()) {
      const std::size_t count = std::min(piece_, body_.size() - at_);
      ++pieces_read;
      const bool more = bridge.body_arrived(body_.data() + at_, count);
      at_ += count;
      if (!more) return;
    }
    body_sent_ = true;
    bridge.body_ended(habits_.fail_body_at_end);
    if (send_waiting_) send();
  }
  void send() {
    send_waiting_ = habits_.reads_after_sending && !body_sent_;
    if (send_waiting_ || gave_up) return;
    for (;;) {
      bridge.take_queue(taken_);
      if (taken_.empty()) return;
      if (habits_.fail_sends_after_first && !sent.empty()) return bridge.send_failed();
      sent += taken_;
    }
  }

  client_habits habits_;
  std::string body_;
  std::size_t piece_;
  std::size_t at_ = 0;
  bool body_sent_ = false;
  bool send_waiting_ = false;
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

batch_options on_jobs(int jobs) {
  batch_options options;
  options.jobs = jobs;
  options.chunk_bytes = 256;  // the bodies longer than a chunk, so that the threads start
  return options;
}

// Limits far below the server's, so that a small body goes past them: the
// output (1 MiB at a time, output_buffer) is held back at once.
constexpr bridge_limits small_limits{.queued_output = 64 << 10, .read_ahead = 64 << 10};

TEST(BatchBridge, TheBatchOverTheBridgeWritesWhatItWritesInMemory) {
  // On the batch's thread alone, and on threads of its own beside it.
  for (const int jobs : {1, 3}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SCOPED_TRACE(testing::Message() << jobs << " jobs, pieces of " << piece);
      const std::string body = sites(piece == 1 ? 50 : 5000);
      fake_connection connection(body, piece);
      const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, on_jobs(jobs));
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
  // A body longer than the read-ahead: what is past it is never read.
  const std::string body = sites(500000);
  ASSERT_GT(body.size(), bridge_limits{}.read_ahead + (1 << 20));
  fake_connection connection(body, 4096, {.fail_sends_after_first = true});
  const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, batch_options{});
  connection.bridge.drain();
  EXPECT_EQ(outcome.stop, batch_stop::write_error);
  EXPECT_TRUE(connection.bridge.network_failed());
  // The failed send is seen on the next block of output or the one after,
  // and the body is read no further than the read-ahead past that.
  EXPECT_LT(outcome.rows, 100000);
  EXPECT_LT(connection.pieces_read * 4096, bridge_limits{}.read_ahead + (std::size_t{2} << 20));
}

TEST(BatchBridge, ABodyThatBreaksOffIsAReadError) {
  fake_connection connection(sites(10), 16, {.fail_body_at_end = true});
  const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, batch_options{});
  connection.bridge.drain();
  EXPECT_EQ(outcome.stop, batch_stop::read_error);
  EXPECT_TRUE(connection.bridge.network_failed());
}

TEST(BatchBridge, AClientThatReadsOnlyAfterSendingGetsTheWholeAnswer) {
  // The body many times the read-ahead, its answer many times the queue:
  // the rest of the body waits in the scratch file until the answer goes.
  const std::string body = sites(40000);
  ASSERT_GT(body.size(), 8 * small_limits.read_ahead);
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs");
    fake_connection connection(body, 4096, {.reads_after_sending = true}, small_limits);
    const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, on_jobs(jobs));
    connection.bridge.drain();
    EXPECT_FALSE(connection.gave_up);
    EXPECT_EQ(outcome.stop, batch_stop::finished);
    const std::string want = batch_in_memory(body);
    EXPECT_TRUE(connection.sent == want) << connection.sent.size() << " bytes sent, " << want.size() << " wanted";
  }
}

TEST(BatchBridge, ABodyThatCannotBeHeldIsAReadErrorThatSaysWhy) {
  // The same client, with no room for the rest of its body.
  fake_connection connection(sites(40000), 4096, {.reads_after_sending = true}, small_limits, "/nonexistent/q7est");
  const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, on_jobs(3));
  connection.bridge.drain();
  EXPECT_FALSE(connection.gave_up);
  EXPECT_NE(outcome.stop, batch_stop::finished);
  EXPECT_TRUE(connection.bridge.network_failed());
  EXPECT_EQ(connection.bridge.hold_problem(),
            "cannot make a temporary file in /nonexistent/q7est: No such file or directory");
}

TEST(BatchBridge, ABodyThatBreaksOffWhileTheAnswerWaitsEndsTheBatch) {
  // The batch held back by an answer no one reads: the broken body ends
  // its wait, and drain() returns.
  fake_connection connection(sites(40000), 4096, {.fail_body_at_end = true, .reads_after_sending = true}, small_limits);
  const batch_outcome outcome = run_batch(connection.bridge, connection.bridge, on_jobs(3));
  connection.bridge.drain();
  EXPECT_FALSE(connection.gave_up);
  EXPECT_NE(outcome.stop, batch_stop::finished);
  EXPECT_TRUE(connection.bridge.network_failed());
}

}  // namespace
