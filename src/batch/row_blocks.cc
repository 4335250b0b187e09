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
  stored_row stored{bytes_.size(), 0, ends_.size(), fields.size(), plain};
  if (plain) {
    bytes_.append(plain_text);
  } else {
    for (const std::string_view field : fields) {
      bytes_.append(field);
      ends_.push_back(bytes_.size());
    }
  }
  stored.end = bytes_.size();
  rows_.push_back(stored);
}

std::string_view row_block::row(std::size_t i, char delimiter, std::vector<std::string_view>& fields) const {
  const stored_row& stored = rows_[i];
  fields.resize(stored.count);
  const char* const data = bytes_.data();
  if (!stored.plain) {
    std::size_t begin = stored.begin;
    for (std::size_t f = 0; f < stored.count; ++f) {
      const std::size_t end = ends_[stored.first_end + f];
      fields[f] = std::string_view(data + begin, end - begin);
      begin = end;
    }
    return {};
  }
  // Split at each delimiter: a plain row's fields hold none.
  const std::string_view text(data + stored.begin, stored.end - stored.begin);
  const char* at = text.data();
  const char* const end = at + text.size();
  for (std::size_t f = 0; f + 1 < stored.count; ++f) {
    const auto* stop = static_cast<const char*>(std::memchr(at, delimiter, static_cast<std::size_t>(end - at)));
    if (stop == nullptr) stop = end;  // never, for a plain row: its fields and delimiters agree
    fields[f] = std::string_view(at, static_cast<std::size_t>(stop - at));
    at = stop == end ? end : stop + 1;
  }
  if (stored.count == 0) return text;
  fields[stored.count - 1] = std::string_view(at, static_cast<std::size_t>(end - at));
  return text;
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
