#pragma once
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "table/chunk_source.h"
#include "table/json_object.h"
#include "io/streams.h"

// Sites as JSON Lines: one JSON object per line (RFC 8259 text, UTF-8),
// read from a byte device in large pieces, each line at most `max_line`
// bytes, so that memory stays bounded whatever the input.
//
// - The keys of the first object are the header, in their order, and its
//   values the first row. A later object may give its keys in any order
//   and leave any out (an empty field); a key that is not among the first
//   object's (nor added by add_columns), or one given twice, refuses the
//   row (refusal()).
// - Each line's object is read by json_object (json_object.h), as the
//   service reads an object posted to it: a value is a string (its text,
//   escapes decoded), a number (its text as written: 100.5, 1e3), null (an
//   empty field), true or false (that text). An object or array as a value
//   refuses the row; its JSON text is the field.
// - A line with nothing but blanks is no record. A UTF-8 byte order mark at
//   the very start is dropped; a carriage return before a line feed is a
//   blank.
// - A line that is not one JSON object, a line longer than `max_line`, an
//   object with more than `max_keys` keys, and bytes that are not UTF-8 are
//   file errors: the run stops there (error_problem() says which). The
//   line is never held longer than `max_line`, nor its keys more than
//   `max_keys`.
//
//   {"site_id":"A","region":3,"area":100,"slope":10}   -> header {site_id, region, area, slope},
//                                                          then {"A", "3", "100", "10"}
//   {"slope":5,"site_id":"B","region":"2","area":50,"precip":null}
//                                                       -> {"B", "2", "50", "5"}, refused:
//                                                          key "precip" is not on the first line
//                                                          (unless add_columns({"precip"}) came first)
//   {"site_id":"C","area":[1,2]}                        -> {"C", "", "[1,2]", ""}, refused:
//                                                          key "area" holds an array, not a string, number or null
//   [1,2]                                               -> file error on its line:
//                                                          not a JSON object (JSON Lines has one object on each line)
//   {"a":1,}                                            -> file error: not a JSON object: a key that is not a
//                                                          string at byte 8
class jsonl_reader final : public chunk_source {
 public:
  // The longest line by default, in bytes, its line end not counted.
  static constexpr std::size_t default_max_line = std::size_t{64} << 20;
  static constexpr std::size_t default_max_keys = std::size_t{1} << 20;
  static constexpr std::size_t block_size = std::size_t{1} << 16;
  // Objects and arrays inside a value nest at most this deep.
  static constexpr int max_depth = json_object::max_depth;

  explicit jsonl_reader(input_device& source, std::size_t max_line = default_max_line,
                        std::size_t max_keys = default_max_keys);

  record_status next(csv_record& record) override;
  long error_line() const override { return error_line_; }
  std::string_view error_message() const override { return error_; }
  file_problem error_problem() const override { return problem_; }
  std::string_view refusal() const override { return refusal_; }
  bool skips_empty_headers() const override { return false; }
  void add_columns(std::span<const std::string> names) override;
  bool row_owed() const override { return first_row_owed_; }

  // The input as bytes of whole lines, and readers like this one, for
  // several threads (chunk_source). A line ends at a line feed alone: a
  // carriage return is a blank between JSON's tokens.
  lines_taken take_lines(char* into, std::size_t room, bool piece) override;
  std::size_t buffered() const override { return filled_ - position_; }
  bool refill() override;
  bool read_failed() const override { return failed_; }
  long line() const override { return line_number_ + 1; }
  std::unique_ptr<chunk_source> reader_like(input_device& input, std::size_t block) const override;
  void read_anew(long first_line, bool after_carriage_return) override;
  bool all_read() const override { return position_ == filled_; }

 private:
  // The next line that is not blank into line_; false at the end, on a
  // failure or for a line too long (then status_ says which).
  bool next_line();
  // Parses line_ as one object: its keys and values into keys_ / values_.
  bool parse_line();
  record_status fail(file_problem problem, std::string message);

  input_device& source_;
  std::size_t max_line_;
  std::size_t max_keys_;
  std::unique_ptr<char[]> block_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool input_ended_ = false;
  bool failed_ = false;         // a read failed
  bool at_input_start_ = true;  // the first line may begin with a byte order mark
  record_status status_ = record_status::record;

  std::string line_;
  long line_number_ = 0;

  json_object object_;  // the object just parsed: its keys and values, unescaped
  std::string refusal_;

  // The header: the first object's keys, and where each stands.
  bool header_given_ = false;
  bool first_row_owed_ = false;
  std::vector<std::string> header_;
  std::unordered_map<std::string, std::size_t> columns_;
  std::vector<bool> filled_column_;
  std::string lookup_;

  long error_line_ = 0;
  std::string error_;
  file_problem problem_ = file_problem::none;
};
