#include "table/column_finder.h"

#include <algorithm>
#include <unordered_map>

#include "numbers/number_text.h"
#include "table/name_folding.h"
#include "table/quoted.h"

namespace {

// How many of the names a missing-columns message lists before it only
// counts the rest.
constexpr std::size_t names_listed = 12;

// "; it has the columns "a", "b", "c"", the nameless left out.
void append_found(std::string& message, std::span<const std::string> names) {
  std::size_t named = 0;
  for (const std::string& name : names) named += is_nameless(name) ? 0 : 1;
  if (named == 0) {
    message += "; it has no named column";
    return;
  }
  message += named == 1 ? "; it has the column " : "; it has the columns ";
  std::size_t listed = 0;
  for (const std::string& name : names) {
    if (is_nameless(name)) continue;
    if (listed == names_listed) {
      message += ", ... (";
      append_count(message, named);
      message += " in all)";
      break;
    }
    if (listed++ > 0) message += ", ";
    message += quoted(name);
  }
}

// The delimiter as the command line takes it.
std::string_view delimiter_option(char delimiter) {
  switch (delimiter) {
    case ';': return "--delimiter ';'";
    case '\t': return "--delimiter tab";
    default: return "--delimiter ,";
  }
}

// Whether splitting the header's fields again at `delimiter` would give
// every one of `wanted` (folded names).
bool found_with(std::span<const std::string> names, char delimiter, std::span<const std::string> wanted) {
  std::vector<std::string> pieces;
  for (const std::string& name : names) {
    std::string_view rest = name;
    for (;;) {
      const std::size_t at = rest.find(delimiter);
      std::string piece = folded(rest.substr(0, at));
      // A quoted name inside the field: the quotes are not part of it.
      if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"') piece = piece.substr(1, piece.size() - 2);
      pieces.push_back(std::move(piece));
      if (at == std::string_view::npos) break;
      rest.remove_prefix(at + 1);
    }
  }
  return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
    return std::find(pieces.begin(), pieces.end(), name) != pieces.end();
  });
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";  // U+FEFF

// When the header's first name is, after byte order marks, the name of a
// column it lacks (a file saved with two marks), a few words that say so;
// else nothing.
std::string second_mark_note(std::span<const std::string> names, const role_mapping& mapping,
                             std::span<const std::size_t> missing, bool mark_dropped) {
  if (names.empty() || !names[0].starts_with(byte_order_mark)) return {};
  std::string_view first = names[0];
  while (first.starts_with(byte_order_mark)) first.remove_prefix(byte_order_mark.size());
  const std::string key = folded(first);
  for (const std::size_t role : missing) {
    if (key != folded(mapping.name_of(role))) continue;
    std::string note = mark_dropped ? " (the first name begins with a second byte order mark, U+FEFF, before "
                                    : " (the first name begins with a byte order mark, U+FEFF, before ";
    note += mapping.name_of(role);
    note += mark_dropped ? ": save the file with one byte order mark at most)" : ")";
    return note;
  }
  return {};
}

// A folded name without the blanks, underscores, hyphens and points in it.
//   "site id" -> "siteid",  "da_sq-mi" -> "dasqmi"
std::string squeezed(std::string_view name) {
  std::string key;
  for (const char c : folded(name)) {
    if (c != ' ' && c != '\t' && c != '_' && c != '-' && c != '.') key += c;
  }
  return key;
}

// The edit distance of `a` and `b` (insertions, deletions, substitutions).
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Whether a header name may be the one wanted, misspelt or spaced otherwise:
// the same but for blanks, underscores, hyphens and points, or a letter or
// two off (one for names of 4 to 7 letters, two for longer ones).
//   "Site ID" for site_id, "slop" for slope, "precip_in" for precip: "Site ID", "slop", not "precip_in"
bool is_close(std::string_view name, std::string_view wanted) {
  const std::string a = squeezed(name);
  const std::string b = squeezed(wanted);
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  const std::size_t allowed = b.size() >= 8 ? 2 : b.size() >= 4 ? 1 : 0;
  const std::size_t apart = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  return apart <= allowed && edit_distance(a, b) <= allowed;
}

// "; --column slope=slop would read "slop" as slope" when a name that no
// role took is close to a missing role's; for several, each option in turn,
// "; --column region=regions --column area=areas would read them"; else
// nothing.
std::string close_name_hint(std::span<const std::string> names, const column_rules& rules,
                            std::span<const std::size_t> missing) {
  const role_mapping& mapping = *rules.mapping;
  std::string options;
  std::string single;
  std::size_t found = 0;
  for (const std::size_t role : missing) {
    for (const std::string& name : names) {
      if (is_nameless(name) || !is_close(name, mapping.name_of(role))) continue;
      const std::string key = folded(name);
      bool taken = false;
      for (std::size_t other = 0; other < mapping.size(); ++other) taken |= folded(mapping.name_of(other)) == key;
      if (taken) continue;
      const std::string_view typed = trim_blanks(name);
      if (found++ > 0) options += ' ';
      options += mapping.option_for(role, typed);
      single = " would read " + quoted(typed) + " as " + std::string(mapping.role_name(role));
      break;
    }
  }
  if (found == 0) return {};
  return "; " + options + (found == 1 ? single : std::string(" would read them"));
}

// Whether `c` needs no quoting in a shell word.
bool plain_in_shell(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_-.,:/+=@%").find(c) != std::string_view::npos;
}

}  // namespace

bool is_nameless(std::string_view name) { return trim_blanks(name).empty(); }

role_mapping::role_mapping(std::span<const std::string_view> roles, std::string_view reader)
    : roles_(roles), reader_(reader), names_(roles.size()), options_(roles.size(), "--column") {}

// How ROLE=NAME is written, from what was typed instead: "area:DA_SQMI"
// shown as area=DA_SQMI, a bare name under the area (or the first role
// that is not the site's identifier).
std::string role_mapping::example_of(std::string_view typed) const {
  const std::size_t colon = typed.find(':');
  if (colon != std::string_view::npos) {
    return std::string(typed.substr(0, colon)) + "=" + std::string(typed.substr(colon + 1));
  }
  std::string_view role = roles_.size() > 1 ? roles_[1] : roles_[0];
  if (std::find(roles_.begin(), roles_.end(), "area") != roles_.end()) role = "area";
  return std::string(role) + "=" + std::string(typed);
}

std::string role_mapping::take(std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos && std::find(roles_.begin(), roles_.end(), assignment) == roles_.end()) {
    return quoted(assignment) + " is not ROLE=NAME, e.g. --column " + example_of(assignment);
  }
  const std::string_view role_text = assignment.substr(0, equals);
  const auto at = std::find(roles_.begin(), roles_.end(), role_text);
  if (at == roles_.end()) {
    std::string message = quoted(role_text) + " is not a column " + std::string(reader_) + " reads: ";
    for (std::size_t i = 0; i < roles_.size(); ++i) {
      if (i > 0) message += ", ";
      message += roles_[i];
    }
    return message;
  }
  const std::string_view name = equals == std::string_view::npos ? std::string_view{} : assignment.substr(equals + 1);
  if (is_nameless(name)) return quoted(role_text) + " needs a name: --column " + std::string(role_text) + "=NAME";
  if (!take_name(static_cast<std::size_t>(at - roles_.begin()), name))
    return std::string(role_text) + " is given twice";
  return {};
}

bool role_mapping::take_name(std::size_t role, std::string_view name) {
  if (mapped(role)) return false;
  names_[role] = std::string(trim_blanks(name));
  return true;
}

std::string role_mapping::conflict() const {
  for (std::size_t r = 0; r < roles_.size(); ++r) {
    const std::string key = folded(name_of(r));
    for (std::size_t other = r + 1; other < roles_.size(); ++other) {
      if (folded(name_of(other)) != key) continue;
      return std::string(roles_[r]) + " and " + std::string(roles_[other]) + " would both read the column " +
             std::string(name_of(r));
    }
  }
  return {};
}

std::string_view role_mapping::name_of(std::size_t role) const {
  const std::string& name = names_[role];
  return name.empty() ? roles_[role] : std::string_view(name);
}

std::string role_mapping::option_for(std::size_t role, std::string_view name) const {
  std::string value;
  if (options_[role] == "--column") {
    value = std::string(roles_[role]) + "=";
  }
  value += name;
  const bool plain = std::all_of(value.begin(), value.end(), plain_in_shell);
  std::string words = std::string(options_[role]) + " ";
  if (plain) return words + value;
  words += '\'';
  for (const char c : value) words += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return words + "'";
}

std::string lacking_columns(std::span<const std::string> names, const column_rules& rules,
                            std::span<const std::size_t> missing) {
  const role_mapping& mapping = *rules.mapping;
  std::string message = missing.size() == 1 ? "the header lacks the column " : "the header lacks the columns ";
  std::vector<std::string> missing_keys;
  for (const std::size_t role : missing) {
    if (!missing_keys.empty()) message += ", ";
    message += mapping.name_of(role);
    if (mapping.mapped(role)) {
      message += " (";
      message += mapping.role_name(role);
      message += ", by ";
      message += mapping.option(role);
      message += ")";
    }
    missing_keys.push_back(folded(mapping.name_of(role)));
  }
  message += second_mark_note(names, mapping, missing, rules.mark_dropped);
  append_found(message, names);
  if (rules.csv_input) {
    for (const char other : {';', '\t', ','}) {
      if (other == rules.delimiter || !found_with(names, other, missing_keys)) continue;
      message += "; ";
      message += delimiter_option(other);
      message += " would find them";
      return message;
    }
  }
  message += close_name_hint(names, rules, missing);
  return message;
}

header_refusal find_columns(std::span<const std::string> names, const column_rules& rules, column_layout& layout) {
  const role_mapping& mapping = *rules.mapping;
  std::vector<std::string> wanted;
  for (std::size_t r = 0; r < mapping.size(); ++r) wanted.push_back(folded(mapping.name_of(r)));

  layout = column_layout{};
  layout.width = names.size();
  layout.places.assign(mapping.size(), column_layout::absent);
  const bool first_kept = rules.first_nameless_kept && names.size() > 1 && is_nameless(names[0]);
  // One pass with a hash set, so that a header of any width costs time in
  // proportion to it.
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (is_nameless(names[i])) {
      if (i == 0 && first_kept) {
        layout.kept.push_back(0);
        layout.kept_names.push_back(names[0]);
      }
      continue;
    }
    std::string key = folded(names[i]);
    const auto is_key = [&](std::string_view reserved) { return reserved == key; };
    if (std::any_of(rules.reserved.begin(), rules.reserved.end(), is_key)) {
      return {file_problem::result_column, "column " + quoted(names[i]) + " is the name of a result column"};
    }
    for (std::size_t r = 0; r < wanted.size(); ++r) {
      if (key == wanted[r]) layout.places[r] = i;
    }
    const auto [earlier, added] = seen.try_emplace(std::move(key), i);
    if (!added) {
      const std::string& first = names[earlier->second];
      if (first == names[i])
        return {file_problem::name_twice, "column " + quoted(names[i]) + " appears twice in the header"};
      return {file_problem::name_twice,
              "columns " + quoted(first) + " and " + quoted(names[i]) +
                  " are the same name (names match ignoring case and the blanks around them)"};
    }
    layout.kept.push_back(i);
    layout.kept_names.push_back(names[i]);
  }

  std::vector<std::size_t> missing;
  for (const std::size_t role : rules.required) {
    if (layout.places[role] == column_layout::absent) missing.push_back(role);
  }
  if (missing.empty()) return {};
  return {file_problem::columns_missing, lacking_columns(names, rules, missing)};
}
