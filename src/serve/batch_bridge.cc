/*
 * Joins the batch's blocking threads to a connection that must not block. One mutex guards all the
 * state, and each change that can end a wait notifies the one condition variable. The flags
 * reading_ and writing_ keep a single read and a single send under way; both are set before the
 * mutex is released for the callback, so a second thread doesn't ask again.
 */
#include "serve/batch_bridge.h"

void batch_bridge::ask_for_body(std::unique_lock<std::mutex>& lock) {
  if (reading_ || ended_ || failed_) return;
  reading_ = true;
  lock.unlock();
  read_piece_();
  lock.lock();
}

// Read ahead to the limit, and past it while the answer waits for the
// client: the client may be one that reads only once it has sent all.
bool batch_bridge::body_wanted() const { return held_.held() < limits_.read_ahead || held_back_; }

long batch_bridge::read(char* into, std::size_t most) {
  std::unique_lock lock(mutex_);
  // The state may change while ask_for_body() has the mutex released, so the wait tests it afresh.
  while (held_.held() == 0 && !ended_ && !failed_) {
    ask_for_body(lock);
    changed_.wait(lock, [&] { return held_.held() > 0 || ended_ || failed_; });
  }
  if (failed_) return -1;
  const long count = held_.take(into, most, hold_problem_);
  if (count < 0) {
    failed_ = true;
    changed_.notify_all();
    return -1;
  }
  if (body_wanted()) ask_for_body(lock);
  return count;
}

bool batch_bridge::may_wait() {
  std::lock_guard lock(mutex_);
  return held_.held() == 0 && !ended_ && !failed_;
}

bool batch_bridge::write(const char* from, std::size_t count, std::size_t& done) {
  std::unique_lock lock(mutex_);
  done = 0;
  if (write_failed_ || failed_) return false;
  queued_.append(from, count);
  if (!writing_) {
    writing_ = true;
    lock.unlock();
    send_queue_();
    lock.lock();
  }
  if (queued_.size() > limits_.queued_output) {
    // Set before asking, since it makes body_wanted() true even past the read-ahead; otherwise a
    // client that sends everything first would never get to read, and this wait would not end.
    held_back_ = true;
    ask_for_body(lock);
    changed_.wait(lock, [&] { return queued_.size() <= limits_.queued_output || write_failed_ || failed_; });
    held_back_ = false;
  }
  if (write_failed_ || failed_) return false;
  done = count;
  return true;
}

void batch_bridge::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !writing_ || write_failed_ || failed_; });
}

bool batch_bridge::body_arrived(const char* bytes, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (std::string why = held_.add(bytes, count); !why.empty()) {
    hold_problem_ = std::move(why);
    failed_ = true;
  }
  changed_.notify_all();
  reading_ = !failed_ && body_wanted();
  return reading_;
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
  // Cleared under the mutex that write() appends under, so bytes queued later find it false and
  // start a new send.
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

std::string batch_bridge::hold_problem() {
  std::lock_guard lock(mutex_);
  return hold_problem_;
}
