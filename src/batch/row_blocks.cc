#include "batch/row_blocks.h"

#include <algorithm>
#include <cstring>

namespace {

// Room a block starts with: a full block's bytes and a row more.
constexpr std::size_t first_room = row_block::full_bytes + 4096;
// Room a block keeps after a row far longer than a block made it grow.
constexpr std::size_t kept_bytes = 4 * row_block::full_bytes;
constexpr std::size_t kept_output = 32 * row_block::full_bytes;

}  // namespace

row_block::row_block()
    : bytes_(std::make_unique_for_overwrite<char[]>(first_room)),
      room_(first_room),
      rows_(std::make_unique_for_overwrite<stored_row[]>(full_rows)) {}

void row_block::make_room(std::size_t count) {
  if (room_ - used_ >= count) return;
  const std::size_t room = std::max(2 * room_, used_ + count);
  auto bytes = std::make_unique_for_overwrite<char[]>(room);
  if (used_ > 0) std::memcpy(bytes.get(), bytes_.get(), used_);
  bytes_ = std::move(bytes);
  room_ = room;
}

void row_block::add_other(std::span<const std::string_view> fields, bool plain, std::string_view plain_text) {
  if (plain) {
    make_room(plain_text.size());
    if (!plain_text.empty()) std::memcpy(bytes_.get() + used_, plain_text.data(), plain_text.size());
    used_ += plain_text.size();
  } else {
    std::size_t count = 0;
    for (const std::string_view field : fields) count += field.size();
    make_room(count);
    for (const std::string_view field : fields) {
      if (!field.empty()) std::memcpy(bytes_.get() + used_, field.data(), field.size());
      used_ += field.size();
      ends_.push_back(used_);
    }
  }
  rows_[row_count_++] = {used_, 2 * fields.size() + (plain ? 1 : 0)};
}

bool row_block::reader::next(std::vector<std::string_view>& fields, bool& plain, std::string_view& plain_text) {
  if (row_ == block_.row_count_) return false;
  const stored_row stored = block_.rows_[row_++];
  const std::size_t count = stored.count / 2;
  plain = stored.count % 2 == 1;
  fields.resize(count);
  const char* const data = block_.bytes_.get();
  std::size_t begin = begin_;
  begin_ = stored.end;
  if (!plain) {
    for (std::size_t f = 0; f < count; ++f) {
      const std::size_t end = block_.ends_[end_++];
      fields[f] = std::string_view(data + begin, end - begin);
      begin = end;
    }
    plain_text = {};
    return true;
  }
  // Split at each delimiter: a plain row's fields hold none.
  plain_text = std::string_view(data + begin, stored.end - begin);
  const char* at = plain_text.data();
  const char* const end = at + plain_text.size();
  for (std::size_t f = 0; f + 1 < count; ++f) {
    const auto* stop = static_cast<const char*>(std::memchr(at, delimiter_, static_cast<std::size_t>(end - at)));
    if (stop == nullptr) stop = end;  // never, for a plain row: its fields and delimiters agree
    fields[f] = std::string_view(at, static_cast<std::size_t>(stop - at));
    at = stop == end ? end : stop + 1;
  }
  if (count > 0) fields[count - 1] = std::string_view(at, static_cast<std::size_t>(end - at));
  return true;
}

void row_block::clear() {
  used_ = 0;
  row_count_ = 0;
  ends_.clear();
  output.clear();
  estimated = 0;
  refused = 0;
  if (room_ > kept_bytes) {
    bytes_ = std::make_unique_for_overwrite<char[]>(first_room);
    room_ = first_room;
  }
  if (ends_.capacity() > kept_bytes / sizeof(std::size_t)) std::vector<std::size_t>().swap(ends_);
  if (output.capacity() > kept_output) std::string().swap(output);
}
