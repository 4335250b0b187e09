#include "batch/parallel_run.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/row_blocks.h"
#include "batch/sized_thread.h"

namespace {

// A block's output: the writer's buffer hands its bytes on into the
// block's string (nowhere at all while the header is told).
class block_output final : public output_device {
 public:
  bool write(const char* from, std::size_t count, std::size_t& done) override {
    if (into != nullptr) into->append(from, count);
    done = count;
    return true;
  }
  std::string* into = nullptr;
};

// What one estimating thread keeps from block to block: its writer, over a
// buffer of its own, its row step and the list of a row's fields.
class estimator {
 public:
  static constexpr std::size_t staging_size = std::size_t{64} << 10;

  explicit estimator(const parallel_setup& setup)
      : staging_(sink_, staging_size),
        writer_(setup.make_writer(staging_)),
        step_(*setup.layout, setup.estimating),
        delimiter_(setup.delimiter) {
    writer_->header(setup.layout->kept_names);
    staging_.flush();
    fields_.reserve(setup.layout->width);
  }

  void estimate(row_block& block) {
    sink_.into = &block.output;
    row_block::reader rows(block, delimiter_);
    row_input row;
    while (rows.next(fields_, row)) {
      ++(step_.write(*writer_, row) ? block.estimated : block.refused);
    }
    staging_.flush();
    sink_.into = nullptr;
  }

 private:
  block_output sink_;
  output_buffer staging_;
  std::unique_ptr<result_writer> writer_;
  row_step step_;
  char delimiter_;
  std::vector<std::string_view> fields_;
};

class parallel_rows final : public row_sink {
 public:
  parallel_rows(output_buffer& out, const parallel_setup& setup)
      : out_(out),
        flush_each_block_(setup.flush_each_block),
        slots_(2 * static_cast<std::size_t>(setup.jobs) + 2),
        long_rows_(*setup.long_rows),
        long_step_(*setup.layout, setup.estimating) {
    pool_.reserve(slots_);
    free_.reserve(slots_);
    for (std::size_t i = 0; i < slots_; ++i) {
      pool_.push_back(std::make_unique<row_block>());
      free_.push_back(pool_.back().get());
    }
    queue_.assign(slots_, nullptr);
    done_.assign(slots_, nullptr);
    for (int i = 0; i < setup.jobs; ++i) estimators_.push_back(std::make_unique<estimator>(setup));
    workers_ = std::make_unique<sized_thread[]>(estimators_.size());
  }

  ~parallel_rows() override { close(); }

  // False when a thread could not be started (then none runs).
  bool start() {
    bool started = writer_.start([this] { write_blocks(); });
    for (std::size_t i = 0; started && i < estimators_.size(); ++i) {
      estimator& mine = *estimators_[i];
      started = workers_[i].start([this, &mine] { estimate_blocks(mine); });
    }
    if (!started) close();
    return started;
  }

  void take(const row_input& row) override {
    if (bytes_of(row) > row_block::full_bytes) {
      // Written here, in its turn: after the blocks before it, which the
      // writing thread is then done with.
      drain();
      if (failed()) return;
      ++(long_step_.write(long_rows_, row) ? long_estimated_ : long_refused_);
      if (flush_each_block_) out_.flush();
      if (out_.failed()) failed_.store(true, std::memory_order_relaxed);
      return;
    }
    if (filling_ == nullptr) filling_ = acquire();
    filling_->add(row);
    if (filling_->full()) submit();
  }

  bool before_read(input_device& input) override {
    if (failed()) return false;
    if (!input.may_wait()) return true;
    // Everything read so far goes out before the program waits for more.
    drain();
    // The writing thread is idle until the next block: the buffer is ours.
    if (out_.flush()) return true;
    failed_.store(true, std::memory_order_relaxed);
    return false;
  }

  bool failed() const override { return failed_.load(std::memory_order_relaxed); }

  bool finish(batch_outcome& outcome) override {
    if (filling_ != nullptr && !filling_->empty()) submit();
    close();
    outcome.estimated += estimated_ + long_estimated_;
    outcome.refused += refused_ + long_refused_;
    return out_.flush();
  }

 private:
  // The bytes a row holds: those a block would copy.
  static std::size_t bytes_of(const row_input& row) {
    if (row.plain) return row.text.size();
    std::size_t count = row.refusal.size();
    for (const std::string_view field : row.fields) count += field.size();
    return count;
  }

  // Every row taken is written: the block being filled is queued, and the
  // reading thread waits until the writing thread has written it and every
  // block before it (and is idle until the next).
  void drain() {
    if (filling_ != nullptr && !filling_->empty()) submit();
    std::unique_lock lock(mutex_);
    block_free_.wait(lock, [&] { return written_ == submitted_; });
  }

  // A free block for the reading thread, waiting for the writing thread to
  // free one when all are in flight.
  row_block* acquire() {
    std::unique_lock lock(mutex_);
    block_free_.wait(lock, [&] { return !free_.empty(); });
    row_block* block = free_.back();
    free_.pop_back();
    return block;
  }

  void submit() {
    {
      const std::lock_guard lock(mutex_);
      filling_->sequence = submitted_++;
      queue_[(queue_head_ + queued_) % slots_] = filling_;
      ++queued_;
    }
    work_ready_.notify_one();
    filling_ = nullptr;
  }

  // Every thread told to end once the blocks in flight are done, and joined.
  void close() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_ready_.notify_all();
    block_done_.notify_all();
    for (std::size_t i = 0; i < estimators_.size(); ++i) workers_[i].join();
    writer_.join();
  }

  void estimate_blocks(estimator& mine) {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [&] { return queued_ > 0 || closing_; });
      if (queued_ == 0) return;
      row_block* block = queue_[queue_head_];
      queue_head_ = (queue_head_ + 1) % slots_;
      --queued_;
      lock.unlock();
      // After a failed write nothing more goes out: the rest is not worked.
      if (!failed()) mine.estimate(*block);
      lock.lock();
      done_[static_cast<std::size_t>(block->sequence) % slots_] = block;
      if (block->sequence == written_) block_done_.notify_one();
    }
  }

  void write_blocks() {
    std::unique_lock lock(mutex_);
    for (;;) {
      block_done_.wait(lock, [&] {
        return done_[static_cast<std::size_t>(written_) % slots_] != nullptr || (closing_ && written_ == submitted_);
      });
      row_block* block = done_[static_cast<std::size_t>(written_) % slots_];
      if (block == nullptr) return;
      done_[static_cast<std::size_t>(written_) % slots_] = nullptr;
      lock.unlock();
      if (!failed()) {
        out_.append(block->output);
        if (flush_each_block_) out_.flush();
        if (out_.failed()) failed_.store(true, std::memory_order_relaxed);
        estimated_ += block->estimated;
        refused_ += block->refused;
      }
      block->clear();
      lock.lock();
      free_.push_back(block);
      ++written_;
      block_free_.notify_all();
    }
  }

  output_buffer& out_;  // the writing thread's while it runs, else the reading thread's
  const bool flush_each_block_;
  const std::size_t slots_;  // blocks in flight, at most
  std::vector<std::unique_ptr<row_block>> pool_;
  std::vector<std::unique_ptr<estimator>> estimators_;
  row_block* filling_ = nullptr;  // the reading thread's
  // The reading thread's, for the rows longer than a block.
  result_writer& long_rows_;
  row_step long_step_;
  long long_estimated_ = 0;
  long long_refused_ = 0;

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a block queued, or closing
  std::condition_variable block_done_;  // the next block to write is estimated, or closing
  std::condition_variable block_free_;  // a block written and free
  // Under the mutex:
  std::vector<row_block*> free_;
  std::vector<row_block*> queue_;  // a ring of slots_: queued_ blocks from queue_head_
  std::size_t queue_head_ = 0;
  std::size_t queued_ = 0;
  std::vector<row_block*> done_;  // estimated blocks waiting to be written, at sequence % slots_
  long submitted_ = 0;
  long written_ = 0;
  bool closing_ = false;

  std::atomic<bool> failed_{false};
  // The writing thread's; read after it is joined.
  long estimated_ = 0;
  long refused_ = 0;

  sized_thread writer_;
  std::unique_ptr<sized_thread[]> workers_;  // one for each estimator
};

}  // namespace

std::unique_ptr<row_sink> start_parallel_rows(output_buffer& out, const parallel_setup& setup) {
  auto rows = std::make_unique<parallel_rows>(out, setup);
  if (!rows->start()) return nullptr;
  return rows;
}

int default_jobs() {
  int cores = 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, most_default_jobs);
}
