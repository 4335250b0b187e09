#pragma once
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "site/column_names.h"
#include "table/column_finder.h"
#include "table/file_problem.h"
#include "table/name_folding.h"

// The header of a batch input: which column holds each value the batch
// reads, which columns go on to the output, and what is wrong with a header
// that cannot be used.

// A file must have these; precip only where a row needs it (regions 1 and
// 2), the shares only for a basin across regions.
inline constexpr std::array<input_role, 4> required_roles = {input_role::site_id, input_role::region, input_role::area,
                                                             input_role::slope};

// The role of that name ("area" -> area), or nothing.
std::optional<input_role> role_named(std::string_view name);

// The header names that hold the roles: a role's own name unless the file
// calls it otherwise (--column area=DA_SQMI); role_mapping has the rules.
class column_mapping : public role_mapping {
 public:
  column_mapping() : role_mapping(role_names, "the batch") {}
  using role_mapping::mapped;
  using role_mapping::name_of;
  std::string_view name_of(input_role role) const { return name_of(static_cast<std::size_t>(role)); }
  bool mapped(input_role role) const { return mapped(static_cast<std::size_t>(role)); }
};

// Where the columns stand in a usable header.
struct header_layout {
  static constexpr std::size_t absent = std::numeric_limits<std::size_t>::max();
  std::size_t width = 0;                         // the header's fields
  std::array<std::size_t, role_count> places{};  // of each role, or absent
  // The columns that go on to the output, in order: all but those whose
  // name is empty (the columns spreadsheets add after the last one used),
  // though a nameless first one of a CSV file goes on too (pandas' index,
  // R's row names).
  std::vector<std::size_t> kept;
  std::vector<std::string> kept_names;

  std::size_t place(input_role role) const { return places[static_cast<std::size_t>(role)]; }
  bool has(input_role role) const { return place(role) != absent; }
  bool keeps_all() const { return kept.size() == width; }
};

struct header_rules {
  const column_mapping* mapping = nullptr;  // nullptr: every role by its own name
  char delimiter = ',';                     // CSV: what the file was split with
  bool csv_input = true;                    // false for JSON Lines, which has no delimiter to suggest
  bool json_output = false;                 // the kept names become JSON keys
  // The reader dropped a byte order mark from the start of the input, so
  // one that begins the first name is a second.
  bool mark_dropped = false;
};

// Reads a header; a refusal with no problem when it can be used, else what
// is wrong with it and why (the problem), as find_columns() finds them.
// Names match ignoring ASCII case and the blanks around them; a name that
// is empty (blanks only) is no column and is dropped with its fields, but
// for the first column of a CSV file.
//   site_id,region,area,slope,precip,stream  -> usable, all six kept
//   site_id,region,area,slope,,              -> usable, the two nameless dropped
//   ,site_id,region,area,slope               -> usable, all five kept (the first with its empty name)
//   site_id,region,area                      -> columns_missing, "the header lacks the column slope; it has
//                                                the columns "site_id", "region", "area""
//   site_id;region;area;slope (read with ',') -> columns_missing, "the header lacks the columns site_id,
//       region, area, slope; it has the column "site_id;region;area;slope"; --delimiter ';' would find them"
//   U+FEFF site_id,region,area,slope         -> columns_missing, "the header lacks the column site_id
//       (the first name begins with a byte order mark, U+FEFF, before site_id); it has ..." (with
//       mark_dropped: "a second byte order mark, ...: save the file with one byte order mark at most")
//   site_id,region,area,slope,precip,Area    -> name_twice, "columns "area" and "Area" are the same name (...)"
//   ...,q72                                  -> result_column, "column "q72" is the name of a result column"
header_refusal read_header(std::span<const std::string> names, const header_rules& rules, header_layout& layout);

// Why a row cannot be used because of its fields under nameless columns:
// empty when those are all empty (a missing-value marker counts as empty).
//   column 6 has no name in the header, yet holds "x"
std::string nameless_content(std::span<const std::string_view> fields, const header_layout& layout);
