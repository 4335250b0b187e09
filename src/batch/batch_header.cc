#include "batch/batch_header.h"

#include <algorithm>
#include <unordered_map>

#include "site/jsonl_writer.h"
#include "numbers/number_text.h"
#include "site/result_writer.h"

namespace {

std::string quoted(std::string_view name) {
  std::string text = "\"";
  text += name;
  text += '"';
  return text;
}

bool is_nameless(std::string_view name) { return trim_blanks(name).empty(); }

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

// JSON Lines output: no two names may become the same key once the bytes
// that are not UTF-8 are replaced, or one column's fields would hide the
// other's.
header_refusal check_json_keys(std::span<const std::string> names, std::span<const std::size_t> kept) {
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto [earlier, added] = seen.try_emplace(json_string(names[i]), kept[i]);
    if (added) continue;
    std::string message = "columns ";
    append_count(message, earlier->second + 1);
    message += " and ";
    append_count(message, kept[i] + 1);
    message += " become the same JSON key ";
    message += earlier->first;
    message += " (bytes that are not UTF-8 become U+FFFD)";
    return {file_problem::json_keys, std::move(message)};
  }
  return {};
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";  // U+FEFF

// When the header's first name is, after byte order marks, the name of a
// column it lacks (a file saved with two marks), a few words that say so;
// else nothing.
std::string second_mark_note(std::span<const std::string> names, const column_mapping& mapping,
                             std::span<const std::string, role_count> wanted, const header_layout& layout,
                             bool mark_dropped) {
  if (names.empty() || !names[0].starts_with(byte_order_mark)) return {};
  std::string_view first = names[0];
  while (first.starts_with(byte_order_mark)) first.remove_prefix(byte_order_mark.size());
  const std::string key = folded(first);
  for (const input_role role : required_roles) {
    if (layout.has(role) || key != wanted[static_cast<std::size_t>(role)]) continue;
    std::string note = mark_dropped ? " (the first name begins with a second byte order mark, U+FEFF, before "
                                    : " (the first name begins with a byte order mark, U+FEFF, before ";
    note += mapping.name_of(role);
    note += mark_dropped ? ": save the file with one byte order mark at most)" : ")";
    return note;
  }
  return {};
}

}  // namespace

std::optional<input_role> role_named(std::string_view name) {
  const auto at = std::find(role_names.begin(), role_names.end(), name);
  if (at == role_names.end()) return std::nullopt;
  return static_cast<input_role>(at - role_names.begin());
}

std::string column_mapping::take(std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  const std::string_view role_text = assignment.substr(0, equals);
  const std::optional<input_role> role = role_named(role_text);
  if (!role) {
    std::string message = quoted(role_text) + " is not a column the batch reads: ";
    for (std::size_t i = 0; i < role_names.size(); ++i) {
      if (i > 0) message += ", ";
      message += role_names[i];
    }
    return message;
  }
  const std::string_view name = equals == std::string_view::npos ? std::string_view{} : assignment.substr(equals + 1);
  if (is_nameless(name)) return quoted(role_text) + " needs a name: --column " + std::string(role_text) + "=NAME";
  if (mapped(*role)) return std::string(role_text) + " is given twice";
  names_[static_cast<std::size_t>(*role)] = std::string(trim_blanks(name));
  return {};
}

std::string column_mapping::conflict() const {
  for (std::size_t r = 0; r < role_count; ++r) {
    const std::string key = folded(name_of(static_cast<input_role>(r)));
    for (std::size_t other = r + 1; other < role_count; ++other) {
      if (folded(name_of(static_cast<input_role>(other))) != key) continue;
      return std::string(role_names[r]) + " and " + std::string(role_names[other]) + " would both read the column " +
             std::string(name_of(static_cast<input_role>(r)));
    }
  }
  return {};
}

std::string_view column_mapping::name_of(input_role role) const {
  const std::string& name = names_[static_cast<std::size_t>(role)];
  return name.empty() ? role_name(role) : std::string_view(name);
}

header_refusal read_header(std::span<const std::string> names, const header_rules& rules, header_layout& layout) {
  static const column_mapping own_names;
  const column_mapping& mapping = rules.mapping != nullptr ? *rules.mapping : own_names;
  std::array<std::string, role_count> wanted;
  for (std::size_t r = 0; r < role_count; ++r) wanted[r] = folded(mapping.name_of(static_cast<input_role>(r)));

  layout = header_layout{};
  layout.width = names.size();
  layout.places.fill(header_layout::absent);
  // One pass with a hash set, so that a header of any width costs time in
  // proportion to it.
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (is_nameless(names[i])) continue;
    std::string key = folded(names[i]);
    const auto is_key = [&](std::string_view added) { return added == key; };
    if (std::any_of(added_columns.begin(), added_columns.end(), is_key)) {
      return {file_problem::result_column, "column " + quoted(names[i]) + " is the name of a result column"};
    }
    for (std::size_t r = 0; r < role_count; ++r) {
      if (key == wanted[r]) layout.places[r] = i;
    }
    const auto [earlier, added] = seen.try_emplace(std::move(key), i);
    if (!added) {
      const std::string& first = names[earlier->second];
      if (first == names[i]) return {file_problem::name_twice, "column " + quoted(names[i]) + " appears twice in the header"};
      return {file_problem::name_twice, "columns " + quoted(first) + " and " + quoted(names[i]) +
                                            " are the same name (names match ignoring case and the blanks around them)"};
    }
    layout.kept.push_back(i);
    layout.kept_names.push_back(names[i]);
  }

  std::string missing;
  std::vector<std::string> missing_keys;
  for (const input_role role : required_roles) {
    if (layout.has(role)) continue;
    if (!missing_keys.empty()) missing += ", ";
    missing += mapping.name_of(role);
    if (mapping.mapped(role)) {
      missing += " (";
      missing += role_name(role);
      missing += ", by --column)";
    }
    missing_keys.push_back(wanted[static_cast<std::size_t>(role)]);
  }
  if (missing_keys.empty()) {
    if (rules.json_output) return check_json_keys(layout.kept_names, layout.kept);
    return {};
  }
  std::string message = missing_keys.size() == 1 ? "the header lacks the column " : "the header lacks the columns ";
  message += missing;
  message += second_mark_note(names, mapping, wanted, layout, rules.mark_dropped);
  append_found(message, names);
  if (rules.csv_input) {
    for (const char other : {';', '\t', ','}) {
      if (other == rules.delimiter || !found_with(names, other, missing_keys)) continue;
      message += "; ";
      message += delimiter_option(other);
      message += " would find them";
      break;
    }
  }
  return {file_problem::columns_missing, std::move(message)};
}

std::string nameless_content(std::span<const std::string_view> fields, const header_layout& layout) {
  if (layout.keeps_all()) return {};
  std::size_t next_kept = 0;
  for (std::size_t i = 0; i < fields.size() && i < layout.width; ++i) {
    if (next_kept < layout.kept.size() && layout.kept[next_kept] == i) {
      ++next_kept;
      continue;
    }
    if (value_text(fields[i]).empty()) continue;
    std::string problem = "column ";
    append_count(problem, i + 1);
    problem += " has no name in the header, yet holds ";
    problem += quoted(trim_blanks(fields[i]));
    return problem;
  }
  return {};
}
