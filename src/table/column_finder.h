#pragma once
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/file_problem.h"

// The columns of a table found by their names, for every reader of one
// (the batch's sites, a gauge's daily record, the gauges of `gage --sites`,
// the points of `basin --points`, the service's uploads): names match
// ignoring ASCII case and the blanks around them, a name twice is refused,
// and a header that lacks a column is told what it has, with the option
// that would read a name close to the one wanted.

// The names a table's columns go by, each a role: the role's own name
// unless the file calls it otherwise (--column area=DA_SQMI).
class role_mapping {
 public:
  // `roles`, each role's own name, must outlive the mapping; `reader` says
  // whose columns they are ("the batch"), in the words of take().
  explicit role_mapping(std::span<const std::string_view> roles, std::string_view reader = "the batch");

  // Takes one "role=NAME"; empty when taken, else why not:
  //   "area=DA_SQMI"                 -> ""
  //   "acreage=DA"                   -> "\"acreage\" is not a column the batch reads: site_id, region, ..."
  //   "area" or "area="              -> "\"area\" needs a name: --column area=NAME"
  //   "area=A" after "area=B"        -> "area is given twice"
  //   "area:DA_SQMI"                 -> "\"area:DA_SQMI\" is not ROLE=NAME, e.g. --column area=DA_SQMI"
  [[nodiscard]] std::string take(std::string_view assignment);
  // Names `role` `name` as an option of its own gives it (gage's --date);
  // false when the role was named already.
  bool take_name(std::size_t role, std::string_view name);

  // Once all are taken: empty, or the first two roles that would read the
  // same column (names matched as in a header).
  //   area=X, slope=x                -> "area and slope would both read the column X"
  //   area=slope, slope not mapped   -> "area and slope would both read the column slope"
  //   area=slope, slope=CSL          -> ""
  [[nodiscard]] std::string conflict() const;

  // The name the header must have for `role`.
  std::string_view name_of(std::size_t role) const;
  bool mapped(std::size_t role) const { return !names_[role].empty(); }
  std::size_t size() const { return roles_.size(); }
  std::string_view role_name(std::size_t role) const { return roles_[role]; }

  // How a role is given another name on the command line: "--column area="
  // by default, or the option of its own given here ("--date ").
  void set_option(std::size_t role, std::string_view option) { options_[role] = option; }
  std::string_view option(std::size_t role) const { return options_[role]; }
  // The words that give `role` the name `name`, ready to type.
  //   "--column area=DA_SQMI",  "--column 'site_id=Site ID'",  "--date Datum"
  std::string option_for(std::size_t role, std::string_view name) const;

 private:
  std::string example_of(std::string_view typed) const;
  std::span<const std::string_view> roles_;
  std::string_view reader_;
  std::vector<std::string> names_;  // empty: the role's own name
  std::vector<std::string_view> options_;
};

// What a reader asks of a header.
struct column_rules {
  const role_mapping* mapping = nullptr;
  std::span<const std::size_t> required;       // the roles the table must have
  std::span<const std::string_view> reserved;  // names no column may have (the results a reader adds)
  char delimiter = ',';                        // CSV: what the file was split with
  bool csv_input = true;                       // false for JSON Lines, which has no delimiter to suggest
  // The reader dropped a byte order mark from the start of the input, so
  // one that begins the first name is a second.
  bool mark_dropped = false;
  // A first column without a name is a column all the same, as pandas
  // writes its index (`df.to_csv(path)`) and R its row names (`write.csv`).
  bool first_nameless_kept = false;
};

// Where the columns stand in a usable header.
struct column_layout {
  static constexpr std::size_t absent = std::numeric_limits<std::size_t>::max();
  std::size_t width = 0;            // the header's fields
  std::vector<std::size_t> places;  // of each role, or absent
  // The columns with a name (and a kept nameless first one), in order:
  // those that go on to an output.
  std::vector<std::size_t> kept;
  std::vector<std::string> kept_names;
};

// What is wrong with a header: nothing (problem none, message empty), or
// the reason and its words.
struct [[nodiscard]] header_refusal {
  file_problem problem = file_problem::none;
  std::string message;
  bool faulty() const { return problem != file_problem::none; }
};

// Finds the roles' columns in a header, every role by its mapped name.
//   site_id,region,area,slope,,            -> usable, the two nameless not kept
//   ,site_id,region,area,slope (first_nameless_kept) -> usable, all five kept
//   site_id,region,area                    -> columns_missing, "the header lacks the column slope; it has
//                                              the columns "site_id", "region", "area""
//   site_id,region,area,slop               -> ... "; it has the columns ..., "slop"; --column slope=slop
//                                              would read "slop" as slope"
//   site_id;region;area;slope (read with ',') -> columns_missing, "the header lacks the columns site_id,
//       region, area, slope; it has the column "site_id;region;area;slope"; --delimiter ';' would find them"
//   site_id,region,area,slope,precip,Area  -> name_twice, "columns "area" and "Area" are the same name (...)"
//   ...,q72 (q72 reserved)                 -> result_column, "column "q72" is the name of a result column"
header_refusal find_columns(std::span<const std::string> names, const column_rules& rules, column_layout& layout);

// The refusal of a header that lacks the roles `missing` (what find_columns
// says of them), for a reader that looked further than the names (a
// nameless first column taken for the dates).
std::string lacking_columns(std::span<const std::string> names, const column_rules& rules,
                            std::span<const std::size_t> missing);

// Whether a header name is no name: empty, or blanks only.
bool is_nameless(std::string_view name);
