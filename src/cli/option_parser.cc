#include "cli/option_parser.h"

#include <algorithm>
#include <vector>

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table of distances between prefixes: the one two
  // back is what a swap of neighbours needs.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({change, last[j] + 1, row[j - 1] + 1});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

std::string_view nearest_name(std::string_view typed, std::span<const std::string_view> names) {
  // "--delim": the start of one name alone (the dashes are not a start).
  const std::size_t dashes = std::min(typed.find_first_not_of('-'), typed.size());
  std::string_view started;
  int starts = 0;
  if (typed.size() - dashes >= 2) {
    for (const std::string_view name : names) {
      if (name.size() > typed.size() && name.starts_with(typed)) {
        started = name;
        ++starts;
      }
    }
  }
  if (starts == 1) return started;
  // Else the nearest within two edits, and a third of the word at most, so
  // that "-x" does not suggest "-o".
  std::string_view nearest;
  std::size_t best = std::min<std::size_t>(2, (typed.size() - dashes) / 3);
  for (const std::string_view name : names) {
    const std::size_t distance = edit_distance(typed, name);
    if (distance <= best && (nearest.empty() || distance < best)) {
      nearest = name;
      best = distance;
    }
  }
  return nearest;
}

std::string unknown_word(std::string_view what, std::string_view suggestion) {
  std::string text = "unknown ";
  text += what;
  if (!suggestion.empty()) {
    text += "; did you mean ";
    text += suggestion;
    text += '?';
  }
  return text;
}

std::string with_command(std::string_view command, std::string_view word, std::string_view why) {
  std::string text;
  if (!command.empty()) {
    text += command;
    text += ": ";
  }
  text += word.empty() ? std::string_view("\"\"") : word;
  text += ": ";
  text += why;
  return text;
}
