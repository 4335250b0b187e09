/*
 * Checks the pool's count of free workers, that its jobs overlap and that a stop waits for them,
 * then runs real batches on it side by side. Jobs hand results back through locals captured by
 * reference, so a test reads those only once stop() has returned or busy() is 0.
 */
#include "serve/batch_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "batch/batch_run.h"
#include "io/memory_devices.h"

namespace {

// A point every job must reach before any goes on: jobs that meet there ran
// at the same time, on threads of their own.
class meeting {
 public:
  explicit meeting(int count) : left_(count) {}
  // False when the others did not come within a few seconds: the jobs ran
  // one after another.
  bool arrive() {
    std::unique_lock lock(mutex_);
    // For a count of 3 the arrivals leave 2, 1 and 0: the last wakes the others, and its own wait
    // ends at once as the predicate already holds.
    if (--left_ == 0) changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int left_;
};

void wait_until_idle(batch_pool& pool) {
  // Gives up after 10000 sleeps of 1 ms or more, at least 10 s, so the caller still has to check
  // what it waited for.
  for (int i = 0; i < 10000 && pool.busy() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(BatchPool, EachJobRunsOnAWorkerOfItsOwnAtTheSameTime) {
  batch_pool pool(3);
  meeting all(3);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<batch_pool::ticket> tickets;
  for (int i = 0; i < 3; ++i) tickets.push_back(pool.reserve());
  for (const batch_pool::ticket& ticket : tickets) ASSERT_TRUE(ticket);
  EXPECT_FALSE(pool.reserve()) << "a fourth job while three workers are kept";
  EXPECT_EQ(pool.busy(), 3u);
  for (batch_pool::ticket& ticket : tickets) {
    std::move(ticket).run([&] {
      const bool met = all.arrive();
      std::lock_guard lock(mutex);
      EXPECT_TRUE(met);
      threads.insert(std::this_thread::get_id());
    });
  }
  // Needed before the checks below and before the locals go: pool is declared first and so
  // destroyed last, after the mutex and set its jobs use.
  pool.stop();
  EXPECT_EQ(threads.size(), 3u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(pool.busy(), 0u);
}

TEST(BatchPool, AWorkerIsFreeAgainOnceItsJobHasRunOrItsTicketIsDropped) {
  batch_pool pool(1);
  batch_pool::ticket first = pool.reserve();
  ASSERT_TRUE(first);
  EXPECT_FALSE(pool.reserve());
  // Assigning an empty ticket gives the worker back: kept_ falls from 1 to 0 and the next
  // reserve() succeeds.
  first = {};
  batch_pool::ticket second = pool.reserve();
  ASSERT_TRUE(second);
  std::atomic<bool> ran{false};
  std::move(second).run([&] { ran = true; });
  EXPECT_FALSE(second);
  wait_until_idle(pool);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(pool.reserve());
}

TEST(BatchPool, AStopWaitsForTheJobsGivenAndTheTicketsHeld) {
  batch_pool pool(2);
  std::atomic<bool> ended{false};
  std::atomic<bool> later_ran{false};
  batch_pool::ticket slow = pool.reserve();
  batch_pool::ticket later = pool.reserve();
  std::move(slow).run([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = true;
  });
  // A ticket still held when the stop begins: its job is still to come.
  std::thread giver([&] {
    // The 20 ms give the stop time to begin with this ticket still counted in kept_, which keeps
    // the workers from returning.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::move(later).run([&] { later_ran = true; });
  });
  pool.stop();
  giver.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(later_ran);
  EXPECT_EQ(pool.busy(), 0u);
  EXPECT_FALSE(pool.reserve()) << "a stopped pool takes no more jobs";
}

TEST(BatchPool, BatchesOnTheWorkersWriteWhatOneWritesAlone) {
  std::string body = "site_id,region,area,slope,precip\n";
  for (int i = 0; i < 2000; ++i) body += "S" + std::to_string(i) + "," + std::to_string(1 + i % 3) + ",100,10,56\n";
  memory_input alone_input(body);
  memory_output alone;
  ASSERT_EQ(run_batch(alone_input, alone, batch_options{}).stop, batch_stop::finished);

  batch_pool pool(4);
  // Sized once, so that the references the jobs take stay valid and each job writes a string of
  // its own.
  std::vector<std::string> written(4);
  meeting all(4);
  for (std::string& out : written) {
    batch_pool::ticket ticket = pool.reserve();
    ASSERT_TRUE(ticket);
    std::move(ticket).run([&body, &out, &all] {
      EXPECT_TRUE(all.arrive());
      memory_input input(body, 997);
      memory_output output;
      run_batch(input, output, batch_options{});
      out = std::move(output.bytes);
    });
  }
  pool.stop();
  for (const std::string& out : written) EXPECT_EQ(out, alone.bytes);
}

}  // namespace
