/*
 * Counts workers rather than naming threads: reserve() raises kept_, run() queues a job without
 * changing it, and it falls once, in work() after the job or in give_back() for a ticket dropped
 * unused. The queue therefore never outgrows size_. One mutex guards the queue, the count and the
 * stop flag.
 */
#include "serve/batch_pool.h"

batch_pool::ticket& batch_pool::ticket::operator=(ticket&& other) noexcept {
  if (this != &other) {
    if (pool_) pool_->give_back();
    pool_ = std::exchange(other.pool_, nullptr);
  }
  return *this;
}

batch_pool::ticket::~ticket() {
  if (pool_) pool_->give_back();
}

void batch_pool::ticket::run(std::function<void()> job) && {
  // Emptied first, so that the ticket's destructor does not give back the worker the job now
  // holds.
  batch_pool* const pool = std::exchange(pool_, nullptr);
  std::lock_guard lock(pool->mutex_);
  pool->jobs_.push_back(std::move(job));
  pool->changed_.notify_all();
}

batch_pool::batch_pool(unsigned workers) : size_(workers) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

batch_pool::~batch_pool() { stop(); }

batch_pool::ticket batch_pool::reserve() {
  std::lock_guard lock(mutex_);
  if (stopping_ || kept_ == size_) return ticket{};
  ++kept_;
  return ticket{this};
}

std::size_t batch_pool::busy() {
  std::lock_guard lock(mutex_);
  return kept_;
}

void batch_pool::give_back() {
  std::lock_guard lock(mutex_);
  --kept_;
  changed_.notify_all();
}

void batch_pool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A stop waits for every worker kept: its job is still to come.
    changed_.wait(lock, [&] { return !jobs_.empty() || (stopping_ && kept_ == 0); });
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what the job holds goes before its worker is free
    lock.lock();
    --kept_;
    changed_.notify_all();
  }
}

void batch_pool::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  // Joined with the mutex released, since each worker needs it to see stopping_ and return.
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
}
