#pragma once
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <functional>

// A thread on a stack of a set size. The default size is the process's
// stack limit (often 8 MiB), which a thread takes from the address space at
// once: under a memory limit (RLIMIT_AS) nine of them would take the room a
// long row needs in the reader, and an estimating thread needs little stack.
class sized_thread {
 public:
  static constexpr std::size_t stack_size = std::size_t{1} << 20;

  sized_thread() = default;
  sized_thread(const sized_thread&) = delete;
  sized_thread& operator=(const sized_thread&) = delete;
  ~sized_thread() { join(); }

  // False when the thread could not be started.
  bool start(std::function<void()> body) {
    body_ = std::move(body);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool started = pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN)) == 0 &&
                   pthread_create(&id_, &attributes, &sized_thread::run, this) == 0;
    pthread_attr_destroy(&attributes);
    started_ = started;
    return started;
  }

  void join() {
    if (!started_) return;
    pthread_join(id_, nullptr);
    started_ = false;
  }

 private:
  static void* run(void* self) {
    static_cast<sized_thread*>(self)->body_();
    return nullptr;
  }

  std::function<void()> body_;
  pthread_t id_{};
  bool started_ = false;
};
