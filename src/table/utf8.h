#pragma once
#include <cstddef>
#include <string_view>

// Valid UTF-8, for the JSON Lines reader and writer alike.

// How many bytes of valid UTF-8 start `text`, which begins with a byte of
// 0x80 or above: the whole sequence, or 0 when it is not one. A shortest
// form only, no surrogates, nothing above U+10FFFF (RFC 3629).
//   sequence_length("\xC3\xA9x", prefix) -> 2, prefix 2
//   sequence_length("\xE0\x80", prefix)  -> 0 (an overlong form), prefix 1
inline std::size_t sequence_length(std::string_view text, std::size_t& valid_prefix) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  }
  valid_prefix = length == 0 ? 0 : 1;
  if (length == 0) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return 0;
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    if (byte(i) < low || byte(i) > high) return 0;
    ++valid_prefix;
  }
  return length;
}
