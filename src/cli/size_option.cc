/*
 * Turns a size option's text into a byte count by stripping a unit suffix, reading plain digits
 * and range-checking, with one wording for every refusal.
 */
#include "cli/size_option.h"

#include <cstdint>

std::optional<std::size_t> size_named(std::string_view text) {
  constexpr std::uint64_t most = std::uint64_t{1} << 40;
  std::uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k': unit = std::uint64_t{1} << 10; break;
      case 'M':
      case 'm': unit = std::uint64_t{1} << 20; break;
      case 'G':
      case 'g': unit = std::uint64_t{1} << 30; break;
      default: break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  // A lone "K" is empty by now; 13 digits just hold 2^40 (1099511627776) and cannot overflow
  // `count`.
  if (text.empty() || text.size() > 13) return std::nullopt;
  std::uint64_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Dividing keeps the product from overflowing: for G the limit is 1024, so "1025G" is refused.
  if (count == 0 || count > most / unit) return std::nullopt;
  return static_cast<std::size_t>(count * unit);
}

std::string read_size(std::string_view value, std::size_t& size) {
  // On refusal `size` keeps its earlier value.
  if (const std::optional<std::size_t> named = size_named(value)) {
    size = *named;
    return {};
  }
  return "\"" + std::string(value) + "\" is not a size: bytes from 1 to 1024G, with K, M or G for KiB, MiB or GiB";
}
