#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/streams.h"
#include "site/site_estimate.h"
#include "table/column_finder.h"
#include "table/csv_reader.h"
#include "table/record_status.h"

// The table of `q7est gage --sites FILE`: a CSV file in the batch's
// conventions (csv_reader, with the batch's fault texts) whose header names
// a column `record` (the record file of each gauge) and, optionally, the
// batch's basin columns region, area, slope, precip and pct_region1..3 and
// the columns date_column and flow_column (the names of the record's date
// and flow columns, where a record names them otherwise), found as every
// table's columns are (column_finder.h); all its columns go on to the
// output. Its fields are separated by the delimiter given (a comma unless
// told otherwise).
//
//   record,region,area,slope          -> header
//   flows.csv,3,100,10                -> {record "flows.csv", basin given}
//   flows.csv,3                       -> {refusal "row has 2 fields, the header has 4"}
//   header record,region,area,slope,record -> "column "record" appears twice in the header"

// The roles of the table's columns, in the order of sites_roles.
inline constexpr std::size_t sites_role_count = 10;
extern const std::array<std::string_view, sites_role_count> sites_roles;

// The names the table's columns go by: --column record=FILE_NAME.
class sites_mapping : public role_mapping {
 public:
  sites_mapping() : role_mapping(sites_roles, "gage --sites") {}
};

struct sites_row {
  std::span<const std::string_view> fields;  // every field, valid until the next row
  long line = 0;
  std::string refusal;       // why the row has no gauge to read (its width), or empty
  std::string_view record;   // the record file's name, without the blanks around it
  site_fields basin;         // the basin's fields (empty where the table has no column)
  bool basin_given = false;  // any of them holds a byte that is not a blank
  // The record's date and flow columns, where the row names them (else empty).
  std::string_view date_column;
  std::string_view flow_column;
};

class sites_table {
 public:
  // `max_line`: the longest row, as --max-line sets it; `delimiter` the
  // field separator (--delimiter).
  sites_table(input_device& source, const sites_mapping& mapping, std::size_t max_line, char delimiter = ',');

  // The header, refused when it names a column of `results` (the columns
  // the command adds); after file_error, error_message() says why and
  // error_line() where; after read_failed, error_line() is the line being
  // read.
  record_status read_header(std::span<const std::string> results);
  const std::vector<std::string>& header() const { return names_; }

  // The next row, rows of empty fields skipped.
  record_status next(sites_row& row);

  const std::string& error_message() const { return message_; }
  long error_line() const { return line_; }

 private:
  record_status stopped(csv_status status);

  csv_reader reader_;
  const sites_mapping& mapping_;
  csv_record record_;
  std::vector<std::string> names_;
  column_layout layout_;
  std::string message_;
  long line_ = 0;
};
