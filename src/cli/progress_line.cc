/*
 * Rewrites one line in place: show() notes the length written, and clear() covers it with blanks
 * and sets it to 0, so clearing twice writes once.
 */
#include "cli/progress_line.h"

#include <string>

void progress_line::show(std::string_view text) {
  if (!shown_) return;
  const std::string line = "q7est: " + std::string(text) + "\r";
  std::size_t done = 0;
  errors_.write(line.data(), line.size(), done);
  // Counts the carriage return too: 7 + 16 + 1 = 24 for "10 of 12 reaches".
  written_ = line.size();
  next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
}

void progress_line::clear() {
  if (written_ == 0) return;
  const std::string blank = std::string(written_, ' ') + "\r";
  std::size_t done = 0;
  errors_.write(blank.data(), blank.size(), done);
  written_ = 0;
}
