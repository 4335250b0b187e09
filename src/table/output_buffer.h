#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "io/streams.h"

// Output collected in one large block and handed to the device when the
// block is full, so that a batch makes one write per megabyte, not one per
// field. After a failed write everything further is dropped and failed()
// stays true; the caller decides when to look.
class output_buffer {
 public:
  static constexpr std::size_t default_size = std::size_t{1} << 20;

  explicit output_buffer(output_device& device, std::size_t size = default_size);

  void append(std::string_view text) {
    if (size_ - used_ < text.size()) {
      append_long(text);
      return;
    }
    if (!text.empty()) std::memcpy(bytes_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void push(char c) {
    if (used_ == size_) flush();
    bytes_[used_++] = c;
  }

  // Room for `count` bytes (at most the buffer's size) to write into in
  // place; commit(end) keeps what was written up to `end`.
  //   char* at = out.room(32); out.commit(write_shortest(at, 0.91f));
  char* room(std::size_t count) {
    if (size_ - used_ < count) flush();
    return bytes_.get() + used_;
  }
  void commit(char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }

  // Writes what is buffered; false once any write has failed.
  bool flush();
  bool failed() const { return failed_; }
  // The bytes held, not yet handed to the device.
  std::size_t held() const { return used_; }

 private:
  void write_out(const char* from, std::size_t count);
  // append() of a text that does not fit in what is left of the block.
  void append_long(std::string_view text);

  output_device& device_;
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;  // not zero-filled: only what is written is read
  std::size_t used_ = 0;
  bool failed_ = false;
};
