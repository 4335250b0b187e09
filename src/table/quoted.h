#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A value as every message shows it: between double quotes, as it was
// given (nothing inside escaped), so that blanks and empty values show.
//   quoted("DA_SQMI") -> "\"DA_SQMI\""    quoted("") -> "\"\""
inline std::string quoted(std::string_view value) {
  std::string text;
  text.reserve(value.size() + 2);
  text += '"';
  text += value;
  text += '"';
  return text;
}

// A client's value in an error's text, quoted as above but cut after its
// first 64 bytes (between characters) with "..." when longer, so that a
// megabyte of digits does not come back whole.
//   quoted_excerpt("abc") -> "\"abc\""
//   quoted_excerpt(100 x "9") -> "\"" + 64 x "9" + "...\""
inline std::string quoted_excerpt(std::string_view value) {
  constexpr std::size_t most = 64;
  if (value.size() <= most) return quoted(value);
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return quoted(std::string(value.substr(0, cut)) + "...");
}
