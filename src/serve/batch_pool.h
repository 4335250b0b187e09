#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The threads the server's batches run on: a fixed number of workers, owned
// by the server and joined when it stops, never detached. A batch blocks
// its thread for as long as it reads and writes, so a worker is taken for
// it before its body is read (reserve()), and a request that finds every
// worker taken is refused at once rather than queued.
//
//   batch_pool pool(2);
//   batch_pool::ticket a = pool.reserve();   // a worker is kept for it
//   batch_pool::ticket b = pool.reserve();
//   pool.reserve()                           -> an empty ticket: both are taken
//   std::move(a).run(job);                   // job runs on a worker, then it is free again
//   b = {};                                  // a ticket dropped unused frees its worker
//   pool.stop();                             // waits for the jobs given, ends the workers
class batch_pool {
 public:
  // A worker kept for one job, until the job has run or the ticket is dropped.
  class ticket {
   public:
    ticket() = default;
    ticket(ticket&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)) {}
    ticket& operator=(ticket&& other) noexcept;
    ticket(const ticket&) = delete;
    ticket& operator=(const ticket&) = delete;
    ~ticket();
    explicit operator bool() const { return pool_ != nullptr; }
    // Runs `job` on the worker kept for it (a ticket that holds one).
    void run(std::function<void()> job) &&;

   private:
    friend class batch_pool;
    explicit ticket(batch_pool* pool) : pool_(pool) {}
    batch_pool* pool_ = nullptr;
  };

  explicit batch_pool(unsigned workers);
  ~batch_pool();
  batch_pool(const batch_pool&) = delete;
  batch_pool& operator=(const batch_pool&) = delete;

  // A ticket for a free worker, or an empty one when every worker is kept.
  ticket reserve();
  // Waits for every job given (and every ticket still held to be run or
  // dropped), then ends and joins the workers. Later tickets are empty.
  void stop();
  // How many workers are kept by tickets or jobs now.
  std::size_t busy();

 private:
  void work();
  void give_back();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::size_t size_;
  std::size_t kept_ = 0;  // tickets held and jobs not yet ended
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
