/*
 * Gathers texts in one fixed block and hands it to the device when the next text does not fit or
 * on flush; after a failed write, nothing more is sent.
 */
#include "batch/output_buffer.h"

#include <algorithm>
#include <cstring>

output_buffer::output_buffer(output_device& device, std::size_t size)
    : device_(device), bytes_(std::max<std::size_t>(size, 64)) {}

void output_buffer::write_out(const char* from, std::size_t count) {
  std::size_t done = 0;
  if (!failed_ && count > 0 && !device_.write(from, count, done)) failed_ = true;
}

bool output_buffer::flush() {
  write_out(bytes_.data(), used_);
  // Emptied after a failure too: the bytes are dropped, and append still has room.
  used_ = 0;
  return !failed_;
}

void output_buffer::append(std::string_view text) {
  if (text.empty()) return;
  if (bytes_.size() - used_ < text.size()) {
    // Earlier bytes go first, which keeps the order even for a text that bypasses the block.
    flush();
    // A text longer than the whole block goes out as it is.
    if (text.size() > bytes_.size()) {
      write_out(text.data(), text.size());
      return;
    }
  }
  std::memcpy(bytes_.data() + used_, text.data(), text.size());
  used_ += text.size();
}
