/*
 * Finds where the batch's values stand in a header and whether that header can be used.
 * read_header() passes the roles and rules to find_columns(), copies the places and kept columns
 * into the caller's layout, and for JSON output also checks the kept names as keys.
 * nameless_content() then uses that layout on a row, to catch values in columns that were dropped.
 */
#include "batch/batch_header.h"

#include <algorithm>
#include <unordered_map>

#include "site/jsonl_writer.h"
#include "numbers/number_text.h"
#include "site/result_writer.h"
#include "table/quoted.h"

namespace {

// JSON Lines output: no two names may become the same key once the bytes
// that are not UTF-8 are replaced, or one column's fields would hide the
// other's.
header_refusal check_json_keys(std::span<const std::string> names, std::span<const std::size_t> kept) {
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // names[i] belongs to column kept[i]. An existing key keeps its first column, so kept columns
    // 5 and 6 that collide are reported as "columns 6 and 7".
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

}  // namespace

std::optional<input_role> role_named(std::string_view name) {
  const auto at = std::find(role_names.begin(), role_names.end(), name);
  if (at == role_names.end()) return std::nullopt;
  // The position in role_names is the enum's value, so both must keep the same order.
  return static_cast<input_role>(at - role_names.begin());
}

header_refusal read_header(std::span<const std::string> names, const header_rules& rules, header_layout& layout) {
  // Static because found_by keeps its address; it stands in when the caller gives no mapping.
  static const column_mapping own_names;
  static constexpr std::array<std::size_t, required_roles.size()> required = [] {
    std::array<std::size_t, required_roles.size()> places{};
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = static_cast<std::size_t>(required_roles[i]);
    return places;
  }();
  column_rules found_by;
  found_by.mapping = rules.mapping != nullptr ? rules.mapping : &own_names;
  found_by.required = required;
  found_by.reserved = added_columns;
  found_by.delimiter = rules.delimiter;
  found_by.csv_input = rules.csv_input;
  found_by.mark_dropped = rules.mark_dropped;
  found_by.first_nameless_kept = rules.csv_input;
  column_layout found;
  header_refusal refusal = find_columns(names, found_by, found);
  // Clears what an earlier header left; the layout is filled even when the header is refused.
  layout = header_layout{};
  layout.width = found.width;
  std::copy(found.places.begin(), found.places.end(), layout.places.begin());
  layout.kept = std::move(found.kept);
  layout.kept_names = std::move(found.kept_names);
  // Keys are checked only in a header that is otherwise usable, so the first refusal stands.
  if (!refusal.faulty() && rules.json_output) return check_json_keys(layout.kept_names, layout.kept);
  return refusal;
}

std::string nameless_content(std::span<const std::string_view> fields, const header_layout& layout) {
  if (layout.keeps_all()) return {};
  std::size_t next_kept = 0;
  for (std::size_t i = 0; i < fields.size() && i < layout.width; ++i) {
    // Walks the ascending kept list beside the fields. With width 6 and kept 0, 2, 3, 4, only
    // fields 1 and 5 go on to the check below.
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
