#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console_state.h"
#include "console/streams.h"

// The console in memory, for tests and fuzz targets: input from a string,
// output and error captured, and the end of the run turned into an exception
// so that a run can be watched from inside the process.

struct run_ended {
  int status;
};

class memory_input final : public input_device {
 public:
  explicit memory_input(std::string bytes, std::size_t chunk = 1 << 20) : bytes_(std::move(bytes)), chunk_(chunk) {}
  long read(char* into, std::size_t most) override {
    if (at_ == bytes_.size()) return fail_at_end_ ? -1 : 0;
    std::size_t take = bytes_.size() - at_;
    if (take > most) take = most;
    if (take > chunk_) take = chunk_;
    std::memcpy(into, bytes_.data() + at_, take);
    at_ += take;
    return static_cast<long>(take);
  }
  void fail_at_end() { fail_at_end_ = true; }
  std::size_t consumed() const { return at_; }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
  bool fail_at_end_ = false;
};

class memory_output final : public output_device {
 public:
  explicit memory_output(std::size_t room = std::string::npos) : room_(room) {}
  bool write(const char* from, std::size_t count, std::size_t& done) override {
    done = count;
    if (bytes.size() + count > room_) done = room_ - bytes.size();
    bytes.append(from, done);
    ++writes;
    return done == count;
  }
  std::string bytes;
  std::size_t writes = 0;

 private:
  std::size_t room_;
};

// The end of a run in memory.
[[noreturn]] inline void throw_run_ended(int status) { throw run_ended{status}; }

// The three streams in memory, for one run: `streams()` to hand to whoever
// makes the console (run_dialogue).
struct memory_streams {
  memory_input input;
  memory_output output;
  memory_output error;
  console_kinds kinds;

  explicit memory_streams(std::string typed, console_kinds console_kinds = {},
                          std::size_t output_room = std::string::npos)
      : input(std::move(typed)), output(output_room), kinds(console_kinds) {}
  console_streams streams() { return {&input, &output, &error, kinds}; }
};

// A console over streams in memory, its end of the run thrown as run_ended.
struct memory_console : memory_streams {
  console_state console;

  explicit memory_console(std::string typed, console_kinds console_kinds = {},
                          std::size_t output_room = std::string::npos, console_shortcuts shortcuts = {})
      : memory_streams(std::move(typed), console_kinds, output_room),
        console(streams(), throw_run_ended, shortcuts) {}
};
