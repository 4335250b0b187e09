#include "batch/chunked_run.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "batch/row_loop.h"
#include "batch/sized_thread.h"

namespace {

// Bytes of the input, in order, as the reading thread cut them.
struct chunk {
  enum class cut {
    line_end,     // after a line end, or at the end of the input
    inside_line,  // a piece of a line longer than a chunk, or what a failed read cut short
    read_failed,  // no bytes: the read after the chunk before failed
  };

  explicit chunk(std::size_t capacity) : bytes(std::make_unique_for_overwrite<char[]>(capacity)) {}

  void clear() {
    size = 0;
    ended = cut::line_end;
    output.clear();
    counts = {};
    status = record_status::end;
    problem = file_problem::none;
    message.clear();
    lines = error_line = 0;
    read_on = false;
    read_on_from = 0;
    read_on_line = 0;
    read_on_after_carriage_return = false;
  }

  // The reading thread's, until the chunk is queued.
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  cut ended = cut::line_end;
  long sequence = 0;  // the chunk's place in the input, from 0

  // What an estimating thread made of a chunk that ends a line, read as
  // if a record started it: its output and counts, and how the reading
  // ended: at the chunk's end (record_status::end, its line ends counted)
  // or at a file error (why, and its line, from 1 at the chunk's first).
  // Or `read_on`: the reading stopped at a record's start, for the writing
  // thread to read on from there: where the input ended inside a record (a
  // quoted field still open, an error only at the input's end), or where
  // the chunk's output grew past `most_output` (rows far shorter than their
  // results: so that a chunk's output stays within a bound).
  std::string output;
  row_counts counts;
  record_status status = record_status::end;
  file_problem problem = file_problem::none;
  std::string message;
  long lines = 0;
  long error_line = 0;
  bool read_on = false;
  std::uint64_t read_on_from = 0;  // in the chunk
  long read_on_line = 0;           // from 1 at the chunk's first
  bool read_on_after_carriage_return = false;
};

// A chunk's bytes as a device, for a reader of its own.
class chunk_input final : public input_device {
 public:
  void set(const char* bytes, std::size_t size) {
    bytes_ = bytes;
    left_ = size;
    handed_ = 0;
  }
  std::size_t handed() const { return handed_; }
  long read(char* into, std::size_t most) override {
    const std::size_t take = std::min(most, left_);
    if (take > 0) std::memcpy(into, bytes_, take);
    bytes_ += take;
    left_ -= take;
    handed_ += take;
    return static_cast<long>(take);
  }

 private:
  const char* bytes_ = nullptr;
  std::size_t left_ = 0;
  std::size_t handed_ = 0;
};

// A chunk's output: the writer's buffer hands its bytes on into the
// chunk's string (nowhere at all while the header is told).
class chunk_output final : public output_device {
 public:
  bool write(const char* from, std::size_t count, std::size_t& done) override {
    if (into != nullptr) into->append(from, count);
    done = count;
    return true;
  }
  std::string* into = nullptr;
};

// What one estimating thread keeps from chunk to chunk: its reader over the
// chunk's bytes, its writer over a buffer of its own, and its row step.
class chunk_estimator {
 public:
  static constexpr std::size_t staging_size = std::size_t{64} << 10;

  explicit chunk_estimator(const chunked_setup& setup)
      : most_output_(8 * std::max<std::size_t>(setup.chunk_bytes, 4)),
        reader_(setup.like->reader_like(input_, setup.chunk_bytes)),
        staging_(sink_, staging_size),
        writer_(setup.make_writer(staging_)),
        step_(*setup.layout, setup.estimating) {
    writer_->header(setup.layout->kept_names);
    staging_.flush();
  }

  void estimate(chunk& piece) {
    if (piece.ended != chunk::cut::line_end) return;  // the writing thread reads it
    sink_.into = &piece.output;
    input_.set(piece.bytes.get(), piece.size);
    reader_->read_anew(1, false);
    bounded_pace pace{piece, staging_, most_output_};
    const record_status status = read_rows(*reader_, record_, step_, *writer_, piece.counts, pace);
    // (A chunk is read from memory: no read fails.)
    piece.status = status;
    piece.lines = reader_->line() - 1;
    if (status == record_status::record) {
      // Rows far shorter than their results: the rest is the writing
      // thread's, so that no chunk's output grows without bound.
      piece.read_on = true;
      piece.read_on_from = input_.handed() - reader_->buffered();
      piece.read_on_line = reader_->line();
      piece.read_on_after_carriage_return = reader_->after_carriage_return();
      ++held_back_;
    } else if (status == record_status::file_error) {
      piece.problem = reader_->error_problem();
      piece.error_line = reader_->error_line();
      piece.read_on = reader_->open_at_end(piece.read_on_from, piece.read_on_line);
      if (!piece.read_on) piece.message = reader_->error_message();
    }
    staging_.flush();
    sink_.into = nullptr;
  }

  // Times the bound on a chunk's output held this thread back; read once
  // the thread is joined.
  long held_back() const { return held_back_; }

 private:
  // The pace of a chunk's rows (row_loop.h): to the chunk's end, unless
  // its output grows past the bound first.
  struct bounded_pace {
    const chunk& piece;
    const output_buffer& staging;
    std::size_t most_output;
    bool before_next() const { return piece.output.size() + staging.held() < most_output; }
    static bool after_next(record_status) { return true; }
    static bool after_record(bool) { return true; }
  };

  const std::size_t most_output_;  // a chunk's output, at most, but for its last row
  chunk_input input_;
  std::unique_ptr<chunk_source> reader_;
  csv_record record_;
  chunk_output sink_;
  output_buffer staging_;
  std::unique_ptr<result_writer> writer_;
  row_step step_;
  long held_back_ = 0;
};

class chunked_rows;

// The chunks from one on, in order, as the device of the writing thread's
// own reader: each chunk is freed once its bytes are all handed out and the
// reader asks for more (every row before them is then written). It ends
// where the input did, or fails where its read did.
class chunk_feed final : public input_device {
 public:
  explicit chunk_feed(chunked_rows& rows) : rows_(rows) {}
  void start(chunk* first, std::size_t from) {
    current_ = first;
    at_ = from;
    cut_short_ = false;
  }
  long read(char* into, std::size_t most) override;
  // Whether the chunk being read is all handed out, and when it ends with a
  // carriage return, whether that ends the line (the next chunk does not
  // start with its line feed).
  bool at_chunk_end() const { return current_ == nullptr || at_ == current_->size; }
  bool chunk_ends_line() const { return current_ == nullptr || current_->ended == chunk::cut::line_end; }
  // Whether the input ended early, where the reading was told to stop.
  bool cut_short() const { return cut_short_; }
  // The chunk being read freed, if any.
  void finish();

 private:
  chunked_rows& rows_;
  chunk* current_ = nullptr;
  std::size_t at_ = 0;
  bool cut_short_ = false;
};

class chunked_rows final : public chunked_run {
 public:
  chunked_rows(output_buffer& out, const chunked_setup& setup)
      : out_(out),
        setup_(setup),
        capacity_(std::max<std::size_t>(setup.chunk_bytes, 4)),
        slots_(2 * static_cast<std::size_t>(setup.jobs) + 2),
        own_reader_(setup.like->reader_like(feed_, capacity_)),
        own_step_(*setup.layout, setup.estimating) {
    pool_.reserve(slots_);
    free_.reserve(slots_);
    for (std::size_t i = 0; i < slots_; ++i) {
      pool_.push_back(std::make_unique<chunk>(capacity_));
      free_.push_back(pool_.back().get());
    }
    queue_.assign(slots_, nullptr);
    done_.assign(slots_, nullptr);
    for (int i = 0; i < setup.jobs; ++i) estimators_.push_back(std::make_unique<chunk_estimator>(setup));
    workers_ = std::make_unique<sized_thread[]>(estimators_.size());
  }

  ~chunked_rows() override { close(); }

  // False when a thread could not be started (then none runs).
  bool start() {
    bool started = writer_.start([this] { write_chunks(); });
    for (std::size_t i = 0; started && i < estimators_.size(); ++i) {
      chunk_estimator& mine = *estimators_[i];
      started = workers_[i].start([this, &mine] { estimate_chunks(mine); });
    }
    if (!started) close();
    return started;
  }

  bool read_rest(chunk_source& reader, batch_outcome& outcome) override {
    lines_before_ = reader.line() - 1;
    bool interrupted = false;
    for (;;) {
      if (ending()) break;
      if (filling_ == nullptr) filling_ = acquire();
      chunk& into = *filling_;
      const lines_taken took = reader.take_lines(into.bytes.get() + into.size, capacity_ - into.size, into.size == 0);
      if (took.count > 0) {
        into.size += took.count;
        if (!took.ends_line) {
          into.ended = chunk::cut::inside_line;
          submit();
        } else if (into.size == capacity_) {
          submit();
        }
        continue;
      }
      // The next line does not fit in what is left of the chunk.
      if (into.size > 0 && reader.buffered() >= capacity_ - into.size) {
        submit();
        continue;
      }
      // (A read that may wait first hands on the chunk being filled.)
      const bool more = reader.refill();
      if (stop_requested()) {
        interrupted = true;
        break;
      }
      if (more) continue;
      const bool filled = filling_ != nullptr && filling_->size > 0;
      if (reader.buffered() > 0) {
        // What a failed read cut short goes in pieces of its own; the last
        // line of a whole input is taken next.
        if (reader.read_failed() && filled) submit();
        continue;
      }
      if (reader.read_failed()) {
        if (filled) submit();
        if (filling_ == nullptr) filling_ = acquire();
        filling_->ended = chunk::cut::read_failed;
        submit();
      }
      break;
    }
    if (filling_ != nullptr && filling_->size > 0) submit();
    {
      const std::lock_guard lock(mutex_);
      interrupted_ = interrupted;
    }
    close();
    if (filling_ != nullptr) {
      filling_->clear();
      filling_ = nullptr;
    }

    tell(outcome, interrupted);
    return !failed();
  }

  bool before_read(input_device& input) override {
    if (ending()) return false;
    if (!input.may_wait()) return true;
    // Everything read so far goes out before the program waits for more.
    if (filling_ != nullptr && filling_->size > 0) submit();
    drain();
    // The writing thread waits for the next chunk: the buffer is ours.
    if (!failed() && out_.flush()) return true;
    failed_.store(true, std::memory_order_relaxed);
    return false;
  }

  // For the writing thread's own reader (chunk_feed): the next chunk in
  // order, waiting for it; null once every chunk is taken and no more
  // will come.
  chunk* next_in_order() {
    std::unique_lock lock(mutex_);
    chunk_done_.wait(lock, [&] { return done_[next_ % slots_] != nullptr || (closing_ && next_ == submitted_); });
    chunk* taken = done_[next_ % slots_];
    if (taken == nullptr) return nullptr;
    done_[next_ % slots_] = nullptr;
    ++next_;
    return taken;
  }

  // A chunk taken in order and done with, free for the reading thread.
  void release(chunk* done) {
    done->clear();
    const std::lock_guard lock(mutex_);
    free_.push_back(done);
    ++released_;
    chunk_free_.notify_all();
  }

  // Whether the reading was told to stop (read once no chunk will come).
  bool interrupted() {
    const std::lock_guard lock(mutex_);
    return interrupted_;
  }

 private:
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // After a failed write, or a file or read error taken in order, nothing
  // more is read.
  bool ending() const { return failed() || ended_.load(std::memory_order_relaxed); }
  bool stop_requested() const { return setup_.stop != nullptr && *setup_.stop != 0; }

  // Every chunk queued is written (or, by the writing thread's own reader,
  // handed out with every row before it written): the writing thread then
  // waits for the next.
  void drain() {
    std::unique_lock lock(mutex_);
    chunk_free_.wait(lock, [&] { return released_ == submitted_; });
  }

  chunk* acquire() {
    std::unique_lock lock(mutex_);
    chunk_free_.wait(lock, [&] { return !free_.empty(); });
    chunk* taken = free_.back();
    free_.pop_back();
    return taken;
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

  // What the threads did, told once they are joined.
  void tell(batch_outcome& outcome, bool interrupted) {
    outcome.threads = threads_;
    outcome.threads.estimating = static_cast<int>(estimators_.size());
    outcome.threads.chunks = submitted_;
    for (const std::unique_ptr<chunk_estimator>& estimator : estimators_) {
      outcome.threads.held_back += estimator->held_back();
    }
    add_rows(counts_, outcome);
    if (error_ != batch_stop::finished) {
      outcome.stop = error_;
      outcome.line = error_line_;
      outcome.problem = error_problem_;
      outcome.message = std::move(error_message_);
    } else if (interrupted) {
      outcome.stop = batch_stop::interrupted;
    }
  }

  // Every thread told to end once the chunks in flight are done, and joined.
  void close() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    work_ready_.notify_all();
    chunk_done_.notify_all();
    for (std::size_t i = 0; i < estimators_.size(); ++i) workers_[i].join();
    writer_.join();
  }

  void estimate_chunks(chunk_estimator& mine) {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_ready_.wait(lock, [&] { return queued_ > 0 || closing_; });
      if (queued_ == 0) return;
      chunk* piece = queue_[queue_head_];
      queue_head_ = (queue_head_ + 1) % slots_;
      --queued_;
      lock.unlock();
      // Once the run ends nothing more goes out: the rest is not worked.
      if (!ending()) mine.estimate(*piece);
      lock.lock();
      done_[static_cast<std::size_t>(piece->sequence) % slots_] = piece;
      if (piece->sequence == next_) chunk_done_.notify_one();
    }
  }

  void write_chunks() {
    while (chunk* piece = next_in_order()) {
      if (ending()) {
        release(piece);
      } else {
        take(piece);
      }
    }
  }

  // A chunk in its turn, when the one before it ended where a record did.
  void take(chunk* piece) {
    if (piece->ended == chunk::cut::read_failed) {
      end_with(batch_stop::read_error, file_problem::none, {}, lines_before_ + 1);
      release(piece);
      return;
    }
    if (piece->ended == chunk::cut::inside_line) {
      read_own(piece, 0, lines_before_ + 1, false);
      return;
    }
    write_out(piece->output);
    ++threads_.chunks_estimated;
    counts_.add(piece->counts);
    if (piece->status == record_status::end) {
      lines_before_ += piece->lines;
      release(piece);
    } else if (piece->read_on) {
      // A record open at the chunk's end goes on in the next; or the rest of
      // the chunk is left to this thread.
      read_own(piece, static_cast<std::size_t>(piece->read_on_from), lines_before_ + piece->read_on_line,
               piece->read_on_after_carriage_return);
    } else {
      end_with(batch_stop::file_error, piece->problem, std::move(piece->message), lines_before_ + piece->error_line);
      release(piece);
    }
  }

  // The records from `from` in `first` on (a record's start, on `line`,
  // after a carriage return that may have its line feed next), read on this
  // thread, until one ends where a chunk does (the next chunk then starts
  // with a record), or the input ends.
  void read_own(chunk* first, std::size_t from, long line, bool after_carriage_return) {
    ++threads_.read_by_writer;
    feed_.start(first, from);
    own_reader_->read_anew(line, after_carriage_return);
    own_pace pace{*this};
    const record_status status = read_rows(*own_reader_, record_, own_step_, *setup_.own_rows, counts_, pace);
    if (status == record_status::read_failed) {
      end_with(batch_stop::read_error, file_problem::none, {}, own_reader_->error_line());
    } else if (status == record_status::file_error) {
      end_with(batch_stop::file_error, own_reader_->error_problem(), std::string(own_reader_->error_message()),
               own_reader_->error_line());
    }
    feed_.finish();
  }

  // The pace of the writing thread's own reading (row_loop.h): on until a
  // record ends where a chunk does, a write fails, or the reading was told
  // to stop.
  struct own_pace {
    chunked_rows& rows;
    static bool before_next() { return true; }
    // A record cut short by a stop is no record: its end was not read.
    bool after_next(record_status) const { return !rows.feed_.cut_short(); }
    bool after_record(bool row) {
      if (row) {
        if (rows.setup_.flush_each_chunk) rows.out_.flush();
        if (rows.out_.failed()) {
          rows.failed_.store(true, std::memory_order_relaxed);
          return false;
        }
      }
      const chunk_source& reader = *rows.own_reader_;
      if (reader.all_read() && rows.feed_.at_chunk_end() &&
          (!reader.after_carriage_return() || rows.feed_.chunk_ends_line())) {
        rows.lines_before_ = reader.line() - 1;
        return false;
      }
      return true;
    }
  };

  void write_out(const std::string& output) {
    out_.append(output);
    if (setup_.flush_each_chunk) out_.flush();
    if (out_.failed()) failed_.store(true, std::memory_order_relaxed);
  }

  void end_with(batch_stop stop, file_problem problem, std::string message, long line) {
    error_ = stop;
    error_problem_ = problem;
    error_message_ = std::move(message);
    error_line_ = line;
    ended_.store(true, std::memory_order_relaxed);
  }

  // The run's output. It changes hands with the mutex's help, never
  // while in use:
  // - the reading thread's until start() (the header is in it), whose
  //   starting of the writing thread hands it over;
  // - the writing thread's while chunks come: each chunk's rows go into it
  //   before the chunk is released (under the mutex);
  // - the reading thread's in before_read(), from drain() on (every chunk
  //   queued released, so the writing thread waits for one only the reading
  //   thread can queue) to its next submit();
  // - the reading thread's again once close() has joined the threads.
  output_buffer& out_;
  const chunked_setup setup_;
  const std::size_t capacity_;
  const std::size_t slots_;  // chunks in flight, at most
  std::vector<std::unique_ptr<chunk>> pool_;
  std::vector<std::unique_ptr<chunk_estimator>> estimators_;
  chunk* filling_ = nullptr;  // the reading thread's

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a chunk queued, or closing
  std::condition_variable chunk_done_;  // the next chunk in order is estimated, or closing
  std::condition_variable chunk_free_;  // a chunk done with and free
  // Under the mutex:
  std::vector<chunk*> free_;
  std::vector<chunk*> queue_;  // a ring of slots_: queued_ chunks from queue_head_
  std::size_t queue_head_ = 0;
  std::size_t queued_ = 0;
  std::vector<chunk*> done_;  // estimated chunks waiting to be taken, at sequence % slots_
  long submitted_ = 0;
  long next_ = 0;      // the next chunk to take in order
  long released_ = 0;  // chunks taken and done with
  bool closing_ = false;
  bool interrupted_ = false;

  std::atomic<bool> failed_{false};
  std::atomic<bool> ended_{false};
  // The writing thread's; read after it is joined.
  chunk_feed feed_{*this};
  std::unique_ptr<chunk_source> own_reader_;
  csv_record record_;
  row_step own_step_;
  // Line ends before the next chunk in order. Set by the reading thread in
  // read_rest() before it queues its first chunk (the mutex of submit()
  // hands it over: the writing thread reads it only once it has taken a
  // chunk); the writing thread's alone from then on.
  long lines_before_ = 0;
  row_counts counts_;
  batch_stop error_ = batch_stop::finished;
  file_problem error_problem_ = file_problem::none;
  std::string error_message_;
  long error_line_ = 0;
  batch_threads threads_;  // what the writing thread counts: chunks_estimated, read_by_writer

  sized_thread writer_;
  std::unique_ptr<sized_thread[]> workers_;  // one for each estimator
};

long chunk_feed::read(char* into, std::size_t most) {
  while (current_ == nullptr || at_ == current_->size) {
    if (current_ != nullptr) rows_.release(current_);
    current_ = rows_.next_in_order();
    at_ = 0;
    if (current_ == nullptr) {
      cut_short_ = rows_.interrupted();
      return 0;
    }
    if (current_->ended == chunk::cut::read_failed) {
      rows_.release(current_);
      current_ = nullptr;
      return -1;
    }
  }
  const std::size_t take = std::min(most, current_->size - at_);
  std::memcpy(into, current_->bytes.get() + at_, take);
  at_ += take;
  return static_cast<long>(take);
}

void chunk_feed::finish() {
  if (current_ != nullptr) rows_.release(current_);
  current_ = nullptr;
}

}  // namespace

std::unique_ptr<chunked_run> start_chunked_run(output_buffer& out, const chunked_setup& setup) {
  auto rows = std::make_unique<chunked_rows>(out, setup);
  if (!rows->start()) return nullptr;
  return rows;
}

int usable_cores() {
  int cores = 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
  if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(cores, 1);
}

int default_jobs() { return std::min(usable_cores(), most_default_jobs); }
