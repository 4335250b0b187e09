#pragma once
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Work in runs shared among threads, the calling thread free to look in
// between (for an interrupt, at the runs done).

// The State of work that needs none.
struct no_state {};

// How far the threads may run ahead of the reader of their runs' results
// (the calling thread, which alone may take the interpreter's lock): a run
// starts only when fewer than `size` runs before it are still unread, so
// that what waits to be read stays bounded however fast the threads go.
struct run_window {
  std::size_t size;
  std::mutex lock;
  std::condition_variable room;
  std::size_t read = 0;  // how many runs are read, guarded by `lock`

  explicit run_window(std::size_t runs_ahead) : size(runs_ahead) {}

  // False when told to stop while waiting.
  bool wait_for(std::size_t run, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> locked(lock);
    room.wait(locked, [&] { return stop.load() || run < read + size; });
    return !stop;
  }
  void set_read(std::size_t runs_read) {
    {
      const std::lock_guard<std::mutex> locked(lock);
      read = runs_read;
    }
    room.notify_all();
  }
  void wake_all() {
    { const std::lock_guard<std::mutex> locked(lock); }
    room.notify_all();
  }
};

// Calls work(run, state) for every run of `run_count`, each thread with a
// State of its own, without the interpreter's lock: on the calling thread
// alone when `threads` is 1 or there is one run, else on up to `threads`
// threads of their own. The calling thread calls `between()` before each of
// its runs, or, while the other threads work, each time a run is done and
// at least every 10 ms; when that returns false (an interrupt), every
// thread stops at its next run.
// With a `window`, no thread runs ahead of it.
template <typename State, typename Work, typename Between>
bool for_every_run(std::size_t run_count, int threads, Work work, Between between, run_window* window = nullptr) {
  std::atomic<std::size_t> next_run{0};
  std::atomic<bool> stop{false};
  std::mutex progress_lock;  // guards runs_done and failure
  std::condition_variable progress;
  std::size_t runs_done = 0;
  std::exception_ptr failure;
  const auto fail = [&] {
    {
      const std::lock_guard<std::mutex> locked(progress_lock);
      if (!failure) failure = std::current_exception();
    }
    stop = true;
    progress.notify_one();
  };
  const auto work_on_runs = [&] {
    State state;
    while (!stop.load(std::memory_order_relaxed)) {
      const std::size_t run = next_run++;
      if (run >= run_count) break;
      if (window != nullptr && !window->wait_for(run, stop)) break;
      try {
        work(run, state);
      } catch (...) {
        fail();
        break;
      }
      {
        const std::lock_guard<std::mutex> locked(progress_lock);
        ++runs_done;
      }
      progress.notify_one();
    }
  };

  std::vector<std::thread> helpers;
  if (threads > 1 && run_count > 1) {
    try {
      const std::size_t wanted = std::min(static_cast<std::size_t>(threads), run_count);
      helpers.reserve(wanted);
      while (helpers.size() < wanted) helpers.emplace_back(work_on_runs);
    } catch (const std::exception&) {
      // No more threads to be had: the threads there are do the work.
    }
  }
  bool interrupted = false;
  if (helpers.empty()) {
    State state;
    while (!stop) {
      try {
        if (!between()) {
          interrupted = true;
          break;
        }
        const std::size_t run = next_run++;
        if (run >= run_count) break;
        work(run, state);
      } catch (...) {
        fail();
      }
    }
  } else {
    std::size_t seen = 0;
    for (;;) {
      try {
        if (!between()) {
          interrupted = true;
          break;
        }
      } catch (...) {
        fail();
      }
      std::unique_lock<std::mutex> locked(progress_lock);
      if (stop || runs_done == run_count) break;
      progress.wait_for(locked, std::chrono::milliseconds(10), [&] { return stop || runs_done != seen; });
      seen = runs_done;
    }
  }
  stop = true;
  if (window != nullptr) window->wake_all();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  return !interrupted;
}
