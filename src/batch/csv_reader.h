#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/streams.h"

// Records of a CSV file (RFC 4180), read from a byte device in large pieces.
//
// - Fields are separated by a delimiter (a comma unless told otherwise: ';'
//   and tab are the others spreadsheets write), records by a line feed; a
//   carriage return right before the line feed, or as the very last byte of
//   the input, belongs to the line end, any other carriage return is data.
//   The last record needs no line end.
// - A field that starts with a double quote is quoted: it ends at the next
//   lone double quote, a doubled quote inside stands for one, and delimiters
//   and line ends inside are data. After the closing quote only the delimiter, a
//   line end or the end of the input may follow.
// - A double quote inside an unquoted field is data.
// - A line with nothing on it is no record and is skipped.
// - A UTF-8 byte order mark at the very start of the input is dropped.
//
//   `a,"b ""c""",` then CR LF  -> one record {"a", "b \"c\"", ""}, line 1
//   `x,"1` LF `2"` LF `y`       -> {"x", "1\n2"} on line 1, then {"y"} on line 3
//   `a;b` with delimiter ';'    -> {"a", "b"};  `"x"` CR at the end -> {"x"}

enum class csv_status {
  record,             // a record was read
  end,                // no more records
  unterminated_quote, // the input ended inside a quoted field
  text_after_quote,   // a closing quote was followed by something else
  read_failed,        // the device reported a failure
};

struct csv_record {
  std::vector<std::string_view> fields;  // valid until the next read
  long line = 0;                         // the line on which the record starts, from 1
  // When `plain`, `text` is the record as it stood in the input, its fields
  // with the delimiter between them and no line end, and no field holds a
  // double quote, a carriage return, a line feed or the delimiter: written
  // back with the same delimiter it needs no quotes, so `text` is its CSV.
  // Not plain says nothing either way.
  bool plain = false;
  std::string_view text;
};

class csv_reader {
 public:
  static constexpr std::size_t default_buffer = std::size_t{1} << 20;

  explicit csv_reader(input_device& source, std::size_t buffer_size = default_buffer, char delimiter = ',');

  // The next record. Any status but `record` leaves `record` unspecified;
  // after a failure, error_line() tells where: the line where the unclosed
  // quote opened, the line of the stray text, or the line being read.
  //   input "a,b\n\nc" -> record {"a","b"} line 1, record {"c"} line 3, end
  csv_status next(csv_record& record);

  long error_line() const { return error_line_; }

 private:
  // Makes at least one byte available; false at the end of the input or on a
  // failure (then failed_ is set).
  bool fill();
  bool at_end() { return position_ == filled_ && !fill(); }

  // The common record, whole in the block and free of doubled quotes and
  // line ends within quotes, as views into the block; false (and nothing
  // taken) for any other, which the field-by-field path then reads.
  bool read_in_place(csv_record& record);

  // What ended a field, and so what comes next.
  enum class field_end { delimiter, line_end, input_end, failed };

  // Each reads one field into text_, its end (separator, line end) included.
  field_end read_unquoted_field();
  csv_status read_quoted_field(field_end& ended);  // after the opening quote
  void end_field() { ends_.push_back(text_.size()); }

  // After a carriage return (already taken): whether it ends the line, as
  // it does before a line feed (taken too) or at the end of the input.
  bool carriage_return_ends_line();

  input_device& source_;
  char delimiter_;
  // The block, one byte longer than is ever read into it: a line feed stands
  // after the bytes read, so that a scan for a line end needs no test of the
  // block's end on every byte.
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  // Bytes that stop the scan of an unquoted field in place: the delimiter,
  // line feed, carriage return and double quote.
  std::array<bool, 256> stops_{};
  bool in_place_ = true;  // false for a delimiter that is itself one of the others
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool input_ended_ = false;
  bool failed_ = false;
  bool started_ = false;

  // The current record when it is read field by field (not in place): the
  // unquoted bytes of all its fields, one after the other, and where each
  // field ends. Both keep their capacity from record
  // to record, so a long run allocates only for its longest record.
  std::string text_;
  std::vector<std::size_t> ends_;

  long line_ = 1;
  long error_line_ = 0;
};
