#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

// The distinct texts of many sites' statuses or notes, each numbered once.

// Texts end to end in blocks that never move, so that a view of one stays
// good as more are kept. The blocks grow by doubling, up to 64 KiB: a table
// of a few texts takes little room, one of a million few blocks.
class text_store {
 public:
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > room_) {
      block_size_ = std::min<std::size_t>(2 * block_size_, 1 << 16);
      const std::size_t size = std::max(block_size_, text.size());
      blocks_.push_back(std::make_unique<char[]>(size));
      next_ = blocks_.back().get();
      room_ = size;
    }
    std::memcpy(next_, text.data(), text.size());
    const std::string_view kept(next_, text.size());
    next_ += text.size();
    room_ -= text.size();
    return kept;
  }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 128;
  char* next_ = nullptr;
  std::size_t room_ = 0;
};

// Statuses repeat ("ok", the same refusal row after row), and so do many
// notes; but a note may hold the site's numbers (a probability, the shares,
// how far a value lies outside its range), so that a million sites may have
// nearly a million notes. Each site gets the number of its text in a table
// of distinct texts, numbered in the order they first appear, made while the
// sites are computed, without the interpreter's lock and without a Python
// object: about 64 bytes beyond the text itself for each distinct text.
class text_table {
 public:
  // A table that copies its texts (`copies`), or one that refers to the
  // texts it is given, which then outlive it.
  explicit text_table(bool copies = true) : copies_(copies) {}

  std::int32_t number_of(std::string_view text) {
    const std::optional<std::int32_t> found = find(text);
    return found ? *found : add(text);
  }
  std::optional<std::int32_t> find(std::string_view text) const {
    const auto found = numbers_.find(text);
    if (found == numbers_.end()) return std::nullopt;
    return found->second;
  }
  // A text the table does not have yet.
  std::int32_t add(std::string_view text) {
    const auto number = static_cast<std::int32_t>(texts_.size());
    const std::string_view kept = copies_ ? store_.keep(text) : text;
    // The map's keys stay where they are as it grows.
    texts_.push_back(&numbers_.emplace(kept, number).first->first);
    return number;
  }

  std::size_t size() const { return texts_.size(); }
  std::string_view text_of(std::size_t number) const { return *texts_[number]; }

 private:
  bool copies_;
  text_store store_;
  std::unordered_map<std::string_view, std::int32_t> numbers_;
  std::vector<const std::string_view*> texts_;  // by number
};
