#include "batch/row_blocks.h"

#include <cstring>

namespace {

// Room a block keeps after a row far longer than a block made it grow.
constexpr std::size_t kept_bytes = 4 * row_block::full_bytes;
constexpr std::size_t kept_output = 32 * row_block::full_bytes;

}  // namespace

row_block::row_block() {
  bytes_.reserve(full_bytes + 1024);
  rows_.reserve(full_rows);
}

void row_block::add(std::span<const std::string_view> fields, bool plain, std::string_view plain_text) {
  if (plain) {
    bytes_.append(plain_text);
  } else {
    for (const std::string_view field : fields) {
      bytes_.append(field);
      ends_.push_back(bytes_.size());
    }
  }
  rows_.push_back({bytes_.size(), 2 * fields.size() + (plain ? 1 : 0)});
}

bool row_block::reader::next(std::vector<std::string_view>& fields, bool& plain, std::string_view& plain_text) {
  if (row_ == block_.rows_.size()) return false;
  const stored_row stored = block_.rows_[row_++];
  const std::size_t count = stored.count / 2;
  plain = stored.count % 2 == 1;
  fields.resize(count);
  const char* const data = block_.bytes_.data();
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
  bytes_.clear();
  ends_.clear();
  rows_.clear();
  output.clear();
  estimated = 0;
  refused = 0;
  if (bytes_.capacity() > kept_bytes) {
    std::string().swap(bytes_);
    bytes_.reserve(full_bytes + 1024);
  }
  if (ends_.capacity() > kept_bytes / sizeof(std::size_t)) std::vector<std::size_t>().swap(ends_);
  if (output.capacity() > kept_output) std::string().swap(output);
}
