/*
 * Packs rows end to end into one byte array and gives them back as views into it. A plain row is
 * kept as its text and split again by the delimiter when read; any other row has its fields and
 * then its refusal laid out, with their ends recorded in side lists. No row's beginning is stored,
 * so a reader has to go from the first row in order, keeping its places in those lists in step.
 */
#include "batch/row_blocks.h"

#include <algorithm>
#include <cstring>

namespace {

// Room a block starts with: a full block's bytes and a row more.
constexpr std::size_t first_room = row_block::full_bytes + 4096;
// Room a block keeps after a row far longer than a block made it grow.
constexpr std::size_t kept_bytes = 4 * row_block::full_bytes;
// 4 MiB, against 512 KiB for the rows' own bytes.
constexpr std::size_t kept_output = 32 * row_block::full_bytes;

}  // namespace

row_block::row_block()
    : bytes_(std::make_unique_for_overwrite<char[]>(first_room)),
      room_(first_room),
      rows_(std::make_unique_for_overwrite<stored_row[]>(full_rows)) {}

// At least doubles, so that repeated growth copies little. The old bytes are freed, so views a
// reader gave out before this no longer hold.
void row_block::make_room(std::size_t count) {
  if (room_ - used_ >= count) return;
  const std::size_t room = std::max(2 * room_, used_ + count);
  auto bytes = std::make_unique_for_overwrite<char[]>(room);
  if (used_ > 0) std::memcpy(bytes.get(), bytes_.get(), used_);
  bytes_ = std::move(bytes);
  room_ = room;
}

void row_block::add_other(const row_input& row) {
  // A refused row, or one with more fields than it keeps, loses the plain mark: the plain form has
  // no place for a refusal or a separate count.
  const bool plain = row.plain && row.field_count == row.fields.size() && row.refusal.empty();
  if (plain) {
    make_room(row.text.size());
    if (!row.text.empty()) std::memcpy(bytes_.get() + used_, row.text.data(), row.text.size());
    used_ += row.text.size();
  } else {
    std::size_t count = row.refusal.size();
    for (const std::string_view field : row.fields) count += field.size();
    make_room(count);
    for (const std::string_view field : row.fields) {
      if (!field.empty()) std::memcpy(bytes_.get() + used_, field.data(), field.size());
      used_ += field.size();
      ends_.push_back(used_);
    }
    if (!row.refusal.empty()) std::memcpy(bytes_.get() + used_, row.refusal.data(), row.refusal.size());
    used_ += row.refusal.size();
    others_.push_back({row.field_count, used_});
  }
  // Five fields give 11 when plain and 10 when not; the reader halves that and takes the remainder
  // as the mark.
  rows_[row_count_++] = {used_, 2 * row.fields.size() + (plain ? 1 : 0)};
}

bool row_block::reader::next(std::vector<std::string_view>& fields, row_input& row) {
  if (row_ == block_.row_count_) return false;
  const stored_row stored = block_.rows_[row_++];
  const std::size_t count = stored.count / 2;
  row.plain = stored.count % 2 == 1;
  fields.resize(count);
  const char* const data = block_.bytes_.get();
  std::size_t begin = begin_;
  begin_ = stored.end;
  if (!row.plain) {
    for (std::size_t f = 0; f < count; ++f) {
      const std::size_t end = block_.ends_[end_++];
      fields[f] = std::string_view(data + begin, end - begin);
      begin = end;
    }
    const other_row other = block_.others_[other_++];
    row.fields = fields;
    row.field_count = other.field_count;
    row.refusal = std::string_view(data + begin, other.refusal_end - begin);
    row.text = {};
    return true;
  }
  // Split at each delimiter: a plain row's fields hold none.
  row.text = std::string_view(data + begin, stored.end - begin);
  const char* at = row.text.data();
  const char* const end = at + row.text.size();
  // Only the first count - 1 fields are searched for and the last takes the rest, so "A,3,100,10,"
  // with five fields ends in an empty one.
  for (std::size_t f = 0; f + 1 < count; ++f) {
    const auto* stop = static_cast<const char*>(std::memchr(at, delimiter_, static_cast<std::size_t>(end - at)));
    if (stop == nullptr) stop = end;  // never, for a plain row: its fields and delimiters agree
    fields[f] = std::string_view(at, static_cast<std::size_t>(stop - at));
    at = stop == end ? end : stop + 1;
  }
  if (count > 0) fields[count - 1] = std::string_view(at, static_cast<std::size_t>(end - at));
  row.fields = fields;
  row.field_count = count;
  row.refusal = {};
  return true;
}

// `sequence` keeps its old value.
void row_block::clear() {
  used_ = 0;
  row_count_ = 0;
  ends_.clear();
  others_.clear();
  output.clear();
  estimated = 0;
  refused = 0;
  if (room_ > kept_bytes) {
    bytes_ = std::make_unique_for_overwrite<char[]>(first_room);
    room_ = first_room;
  }
  // clear() leaves a vector its capacity; swapping with an empty one gives the memory back.
  if (ends_.capacity() > kept_bytes / sizeof(std::size_t)) std::vector<std::size_t>().swap(ends_);
  if (others_.capacity() > kept_bytes / sizeof(other_row)) std::vector<other_row>().swap(others_);
  if (output.capacity() > kept_output) std::string().swap(output);
}
