#pragma once
#include <string>
#include <string_view>

#include "numbers/number_text.h"

// Names as every reader of a header matches them (the batch's columns, a
// gauge record's, a points file's, a media type): without the blanks around
// them, ASCII letters in either case alike. Bytes beyond ASCII are compared
// as they are.

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name as it is matched: without the blanks around it, ASCII letters in
// lower case.
//   folded(" Region\t") -> "region"
inline std::string folded(std::string_view name) {
  std::string key(trim_blanks(name));
  for (char& c : key) c = ascii_lower(c);
  return key;
}

// Whether `name`, the blanks around it dropped, is `wanted` but for ASCII
// case. `wanted` is taken as it is, blanks and all.
//   names_match(" Date ", "date") -> true,  names_match("date", "DATE") -> true
//   names_match("date", " date") -> false,  names_match("dates", "date") -> false
inline bool names_match(std::string_view name, std::string_view wanted) {
  name = trim_blanks(name);
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (ascii_lower(name[i]) != ascii_lower(wanted[i])) return false;
  }
  return true;
}
