/*
 * Moves the block's bytes to the device, which is not called again once a write has failed.
 */
#include "table/output_buffer.h"

#include <algorithm>
#include <cstring>

output_buffer::output_buffer(output_device& device, std::size_t size)
    : device_(device), size_(std::max<std::size_t>(size, 64)), bytes_(std::make_unique_for_overwrite<char[]>(size_)) {}

void output_buffer::write_out(const char* from, std::size_t count) {
  std::size_t done = 0;
  if (!failed_ && count > 0 && !device_.write(from, count, done)) failed_ = true;
}

bool output_buffer::flush() {
  write_out(bytes_.get(), used_);
  // Emptied after a failure too, so that push() and room() find space again.
  used_ = 0;
  return !failed_;
}

void output_buffer::append_long(std::string_view text) {
  // What is held goes first, so that the bytes keep their order.
  flush();
  // A text longer than the whole block goes out as it is.
  if (text.size() > size_) {
    write_out(text.data(), text.size());
    return;
  }
  std::memcpy(bytes_.get(), text.data(), text.size());
  used_ = text.size();
}
