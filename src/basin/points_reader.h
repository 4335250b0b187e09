#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/column_finder.h"
#include "table/csv_reader.h"
#include "table/record_status.h"
#include "io/streams.h"

// The points of `q7est basin --points FILE`: a CSV file in the batch's
// conventions (csv_reader: RFC 4180, the delimiter chosen, blank lines and
// rows of empty fields skipped, the batch's fault texts) whose header names
// the columns site_id, x and y (or the names --column gives them), in any
// order, found as every table's columns are (column_finder.h); the other
// named columns come with each row, to be passed on (but for one under a
// role's own name when the role is read from another column). x and y are in the elevation raster's
// coordinates, plain decimal or scientific notation, blanks around allowed.
//
//   site_id,x,y          ->  header
//   A,500.5,1200         ->  {"A", 500.5, 1200, ""}
//   B,east,1200          ->  {"B", refusal "x \"east\" is not a number"}
//   C,1                  ->  {"C", refusal "row has 2 fields, the header has 3"}
//   header x,y           ->  file error "the header lacks the column site_id; it has the columns "x", "y""
//   header site_id,x,y,river / A,1,2,Avon -> extra_names() {"river"}, row extras {"Avon"}
//   header site_id,x,y,area (area reserved) -> file error "column "area" is the name of a result column"

struct point_row {
  std::string_view site_id;  // as read (valid until the next row), as are
  std::string_view x_text;   // the coordinates' fields, without the blanks
  std::string_view y_text;   // around them (empty when the row is too short)
  double x = 0;
  double y = 0;
  long line = 0;
  std::string refusal;  // why the row has no usable point, or empty
  // The other columns' fields, as read (empty where the row is short).
  std::vector<std::string_view> extras;
};

// The names of the points file's columns: --column x=EASTING.
extern const std::array<std::string_view, 3> point_roles;
class points_mapping : public role_mapping {
 public:
  points_mapping() : role_mapping(point_roles, "basin --points") {}
};

class points_reader {
 public:
  // `mapping` must outlive the reader; `max_line`: the longest row;
  // `reserved`: names (folded) no column may have, those the rows add, as
  // must outlive the reader too.
  explicit points_reader(input_device& source, char delimiter = ',', const points_mapping* mapping = nullptr,
                         std::size_t max_line = csv_reader::default_max_record,
                         std::span<const std::string_view> reserved = {});

  // The header, then each row (record_status::record); after file_error,
  // error_message() says what is wrong and error_line() where; after
  // read_failed, error_line() is the line being read.
  record_status next(point_row& row);
  const std::string& error_message() const { return message_; }
  long error_line() const { return line_; }
  // Whether the header was read and is usable, and then the names of the
  // columns besides site_id, x and y, in the file's order.
  bool header_read() const { return header_read_; }
  const std::vector<std::string>& extra_names() const { return extra_names_; }

 private:
  record_status read_header();

  record_status stopped(csv_status status);

  csv_reader reader_;
  char delimiter_;
  const points_mapping* mapping_;
  std::span<const std::string_view> reserved_;
  std::vector<std::size_t> extra_columns_;
  std::vector<std::string> extra_names_;
  csv_record record_;
  bool header_read_ = false;
  std::size_t width_ = 0;
  std::size_t site_column_ = 0, x_column_ = 0, y_column_ = 0;
  std::string message_;
  long line_ = 0;
};

// A coordinate's text: a finite decimal number, blanks around allowed.
//   " 12.5 " -> 12.5,  "1e3" -> 1000,  "", "1,5", "inf", "nan", "0x10" -> false
bool parse_coordinate(std::string_view text, double& value);
