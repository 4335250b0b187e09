/*
 * Joins a batch that blocks to a connection that must not, with one mutex and one condition
 * variable over the shared state. read() and write() ask for work through the two callbacks and
 * then wait; the connection's calls change the state and wake them. reading_ and writing_ keep a
 * second request from being made while one is under way.
 */
#include "serve/batch_bridge.h"

#include <algorithm>
#include <cstring>

long batch_bridge::read(char* into, std::size_t most) {
  std::unique_lock lock(mutex_);
  if (piece_left_ == 0 && !ended_ && !failed_) {
    if (!reading_) {
      reading_ = true;
      // The lock is let go so that a callback reporting back at once can take it.
      lock.unlock();
      read_piece_();
      lock.lock();
    }
    changed_.wait(lock, [&] { return piece_left_ > 0 || ended_ || failed_; });
  }
  if (failed_) return -1;
  if (piece_left_ == 0) return 0;
  const std::size_t count = std::min(most, piece_left_);
  std::memcpy(into, piece_, count);
  piece_ += count;
  piece_left_ -= count;
  return static_cast<long>(count);
}

bool batch_bridge::write(const char* from, std::size_t count, std::size_t& done) {
  std::unique_lock lock(mutex_);
  done = 0;
  if (write_failed_) return false;
  queued_.append(from, count);
  if (!writing_) {
    writing_ = true;
    lock.unlock();
    send_queue_();
    lock.lock();
  }
  // Checked after appending, so one large write may pass the limit and then waits for
  // take_queue().
  changed_.wait(lock, [&] { return queued_.size() <= queued_output_limit || write_failed_; });
  if (write_failed_) return false;
  done = count;
  return true;
}

void batch_bridge::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !writing_ || write_failed_; });
}

void batch_bridge::piece_arrived(const char* bytes, std::size_t count) {
  std::lock_guard lock(mutex_);
  reading_ = false;
  piece_ = bytes;
  piece_left_ = count;
  changed_.notify_all();
}

void batch_bridge::body_ended(bool failed) {
  std::lock_guard lock(mutex_);
  reading_ = false;
  (failed ? failed_ : ended_) = true;
  changed_.notify_all();
}

void batch_bridge::take_queue(std::string& into) {
  std::lock_guard lock(mutex_);
  into.clear();
  into.swap(queued_);
  // Cleared only on finding nothing left, which is what drain() waits for.
  if (into.empty()) writing_ = false;
  changed_.notify_all();
}

void batch_bridge::send_failed() {
  std::lock_guard lock(mutex_);
  write_failed_ = true;
  writing_ = false;
  changed_.notify_all();
}

bool batch_bridge::network_failed() {
  std::lock_guard lock(mutex_);
  return failed_ || write_failed_;
}
