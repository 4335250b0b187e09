#pragma once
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
