#pragma once
#include <cstddef>
#include <string_view>

// The value of the option word argv[i] of a command's own options: what
// follows its '=' ("--port=8080", "--port=" gives an empty value), or else
// the next word ("--port 8080"), which is then taken: `i` moves on to it.
// False when there is neither; each command words that error itself.
//   {"--days=7"} -> "7";  {"--days", "7"} -> "7", i + 1;  {"--days="} -> "";  {"--days"} -> false
inline bool take_option_value(int argc, const char* const* argv, int& i, std::string_view& value) {
  const std::string_view word = argv[i];
  if (const std::size_t equals = word.find('='); equals != std::string_view::npos) {
    value = word.substr(equals + 1);
    return true;
  }
  if (i + 1 >= argc) return false;
  value = argv[++i];
  return true;
}
