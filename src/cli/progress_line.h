#pragma once
#include <chrono>
#include <cstddef>
#include <string_view>

#include "io/descriptor_devices.h"

// A line of progress on standard error, for someone watching a terminal:
// rewritten in place (a carriage return, no line end) at most twice a
// second, and blanked at the end; nothing at all when `shown` is false
// (standard error is not a terminal).
//   progress_line line(true);
//   if (line.due()) line.show("120 of 3400 reaches")  -> "q7est: 120 of 3400 reaches\r"
//   line.clear()                                      -> as many blanks, then "\r"
class progress_line {
 public:
  explicit progress_line(bool shown) : shown_(shown) {}
  // Whether a new text would be shown now: worth making it.
  bool due() const { return shown_ && std::chrono::steady_clock::now() >= next_; }
  void show(std::string_view text);
  void clear();

 private:
  bool shown_;
  descriptor_output errors_{2};
  std::size_t written_ = 0;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
};
