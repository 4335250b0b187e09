#pragma once
#include <optional>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/line_cut.h"
#include "io/streams.h"

// Records of a CSV file (RFC 4180), read from a byte device in large pieces.
//
// - Fields are separated by a delimiter (a comma unless told otherwise: ';'
//   and tab are the others spreadsheets write), records by a line end: a
//   line feed, a carriage return and a line feed, or a carriage return
//   alone (as old Mac programs write). The last record needs no line end.
// - A field that starts with a double quote is quoted: it ends at the next
//   lone double quote, a doubled quote inside stands for one, and delimiters
//   and line ends inside are data. After the closing quote only the delimiter, a
//   line end or the end of the input may follow.
// - A double quote inside an unquoted field is data.
// - A line with nothing on it is no record and is skipped.
// - A UTF-8 byte order mark at the very start of the input is dropped (one;
//   a second one is data).
// - The input is text: a NUL byte anywhere ends the reading with an error,
//   and so does a start that is UTF-16 or UTF-32 (a byte order mark of
//   theirs, or NUL bytes between the first characters).
//
// Memory is bounded whatever the input: a record longer than the record
// limit ends the reading with an error (the line where it starts), without
// its bytes beyond the limit ever being held; and fields beyond the field
// limit are counted, not kept. So a reader holds its block, at most the
// limit's bytes of one record and at most as many fields as it keeps.
//
//   `a,"b ""c""",` then CR LF  -> one record {"a", "b \"c\"", ""}, line 1
//   `x,"1` LF `2"` LF `y`       -> {"x", "1\n2"} on line 1, then {"y"} on line 3
//   `a` CR `b` CR               -> {"a"} line 1, {"b"} line 2
//   `a;b` with delimiter ';'    -> {"a", "b"};  `"x"` CR at the end -> {"x"}

// The field separator a command line or a request names: "," or ";", or a
// tab, given as a tab character or spelled "tab" or "\t".
//   delimiter_named("tab") -> '\t'   delimiter_named("|") -> nothing
inline std::optional<char> delimiter_named(std::string_view text) {
  if (text == "," || text == ";") return text[0];
  if (text == "\t" || text == "tab" || text == "\\t") return '\t';
  return std::nullopt;
}

enum class csv_status {
  record,              // a record was read
  end,                 // no more records
  unterminated_quote,  // the input ended inside a quoted field
  text_after_quote,    // a closing quote was followed by something else
  too_long,            // a record longer than the record limit
  nul_byte,            // a NUL byte: the input is not text
  utf16,               // the input is UTF-16 (its byte order mark, or NUL-interleaved ASCII)
  utf32,               // the input is UTF-32 (the same)
  read_failed,         // the device reported a failure
};

struct csv_record {
  std::vector<std::string_view> fields;  // the fields kept, valid until the next read
  std::size_t field_count = 0;           // every field of the record, kept or not
  bool dropped_text = false;             // a field not kept held a byte
  long line = 0;                         // the line on which the record starts, from 1
  // When `plain`, `text` is the record as it stood in the input, its fields
  // with the delimiter between them and no line end, and no field holds a
  // double quote, a carriage return, a line feed or the delimiter: written
  // back with the same delimiter it needs no quotes, so `text` is its CSV.
  // Not plain says nothing either way.
  bool plain = false;
  std::string_view text;

  // Whether every field, kept or not, is empty (",,," as spreadsheets
  // write for an empty row).
  bool all_empty() const;
};

class csv_reader {
 public:
  static constexpr std::size_t default_buffer = std::size_t{1} << 20;
  // The longest record by default, in bytes, its line end not counted.
  static constexpr std::size_t default_max_record = std::size_t{64} << 20;

  explicit csv_reader(input_device& source, std::size_t buffer_size = default_buffer, char delimiter = ',',
                      std::size_t max_record = default_max_record);

  // The next record. Any status but `record` leaves `record` unspecified;
  // after a failure, error_line() tells where: the line where the unclosed
  // quote opened or the long record starts, the line of the stray text or
  // the NUL byte (1 for UTF-16 and UTF-32), or the line being read.
  //   input "a,b\n\nc" -> record {"a","b"} line 1, record {"c"} line 3, end
  csv_status next(csv_record& record);

  // From the next record on, fields after the first `most` are counted in
  // field_count but not kept (nor their bytes held).
  //   keep_fields(2), then "a,b,c,d" -> fields {"a","b"}, field_count 4
  void keep_fields(std::size_t most) { keep_ = most; }

  // A record whole in the block, of plain fields, is taken where it stands
  // (read_in_place) rather than copied field by field: on the benchmark's
  // rows of valid values that saves 1,255 of 7,433 instructions a CSV row
  // (17 %), and the writers hand its text on whole (csv_record::plain). From
  // this call on every record goes field by field; the reader's tests and
  // the batch fuzz target read both ways and compare.
  void read_field_by_field() {
    in_place_ = false;
    field_by_field_ = true;
  }

  // Options for files that are not the batch's, set before the first read:
  //
  // Lines that start with `mark` ('#') where a record would start are
  // comments, skipped as blank lines are (a mark inside a record, or after
  // blanks, is data).
  //   skip_comments(), then "# by hand" LF "a,b" -> {"a","b"} on line 2
  void skip_comments(char mark = '#') { comment_ = mark; }
  // The delimiter is found from the first record's line: a tab when it
  // holds one (among the bytes the block holds), else a comma.
  //   find_delimiter(), then "date" TAB "flow, cfs" -> {"date", "flow, cfs"}
  void find_delimiter() { delimiter_found_ = false; }
  char delimiter() const { return delimiter_; }

  long error_line() const { return error_line_; }
  std::size_t max_record() const { return max_record_; }
  // The line being read: where the next record starts, from 1.
  long line() const { return line_; }
  // After an unterminated quote: where in the input the record it is in
  // starts, as a count of bytes, and on which line.
  std::uint64_t record_start() const { return record_start_; }
  long record_line() const { return record_line_; }

  // For input read anew, or in pieces, by several readers:
  //
  // From here on the reader forgets what it buffered and what it met, and
  // reads its device from a record's start, the input known to be text
  // (no byte order mark and no look at the encoding), its first line
  // numbered `first_line`. `after_carriage_return`: the byte before was a
  // carriage return that ended a line, so a line feed first is part of it.
  void read_anew(long first_line = 1, bool after_carriage_return = false);

  // Whether every byte read from the device has been read as records, so
  // that the next record starts with the next read.
  bool all_read() const { return position_ == filled_; }
  // Whether the last record ended with a carriage return that may yet be
  // followed by the line feed of the same line end.
  bool after_carriage_return() const { return line_feed_pending_; }

  // The bytes buffered and not yet read as records, taken as they stand
  // (once the header is read, by a reader that hands lines to others).
  // Copies into `into` as many as fit in `room` and end at a line end (a
  // line feed, or a carriage return that no line feed follows), or that
  // end the input; with `piece`, when no line end fits, the first `room`
  // of them, or what is left before a failed read. Nothing (0) when none
  // of that is buffered: then refill(), or with `room` too small for the
  // next line, take it into more room.
  //   buffered "a,1\nb,2\nc," (more to come): room 8 -> "a,1\nb,2\n"; room 6 -> "a,1\n"
  lines_taken take_lines(char* into, std::size_t room, bool piece);
  // The bytes buffered and not yet taken.
  std::size_t buffered() const { return filled_ - position_; }
  // Reads more of the device after what is buffered, which must be less
  // than the block; false at the end of the input or after a failed read
  // (then read_failed()).
  bool refill() { return buffered() < size_ && fill(); }
  bool read_failed() const { return failed_; }
  // Whether a byte order mark was dropped from the start of the input.
  bool dropped_byte_order_mark() const { return dropped_mark_; }

 private:
  // Makes at least one byte available; false at the end of the input or on a
  // failure (then failed_ is set).
  bool fill();
  bool at_end() { return position_ == filled_ && !fill(); }

  // The first read: the byte order mark, and what the first bytes say of
  // the encoding (record, or the status that ends the reading).
  csv_status start();
  // next() once the input is known to be text.
  csv_status read_record(csv_record& record);
  // Skips a comment line up to its line end; nul_byte or read_failed when
  // the reading must stop, else record.
  csv_status skip_comment();
  // find_delimiter()'s look at the first record's line, at position_.
  void choose_delimiter();
  void set_delimiter(char delimiter);

  // The common record, whole in the block and free of doubled quotes and
  // line ends within quotes, with no more fields than are kept, as views
  // into the block; false (and nothing taken) for any other, which the
  // field-by-field path then reads.
  bool read_in_place(csv_record& record);

  // What ended a field, and so what comes next; `stopped` leaves the
  // reason in stopped_.
  enum class field_end { delimiter, line_end, input_end, stopped };

  // Each reads one field, keeping its bytes in text_ when it is kept, and
  // takes its end (separator, line end).
  field_end read_unquoted_field();
  field_end read_quoted_field();  // after the opening quote
  field_end stop(csv_status why);

  // The field's bytes from `begin` to `end`, kept or dropped.
  void take(const char* begin, const char* end) {
    if (keeping_) {
      const auto count = static_cast<std::size_t>(end - begin);
      if (text_.capacity() - text_.size() < count) grow_text(count);
      text_.append(begin, count);
    } else if (begin != end) {
      dropped_text_ = true;
    }
  }
  // Room for `count` more bytes in text_: twice as much, but never more
  // than the record limit (which the record's kept bytes never pass).
  void grow_text(std::size_t count);
  // Whether the record, from its start up to `at` in the block, is longer
  // than the limit.
  bool too_long(const char* at) const {
    return block_start_ + static_cast<std::uint64_t>(at - buffer_.get()) - record_start_ > max_record_;
  }

  // After a carriage return (already taken), which ends the line: a line
  // feed right after it is part of the same line end, which the next read
  // takes (so that a record is handed out without waiting for the byte
  // after it).
  void end_line_after_carriage_return();

  input_device& source_;
  char delimiter_;
  std::size_t max_record_;
  // The block, one byte longer than is ever read into it: a line feed stands
  // after the bytes read, so that a scan for a line end needs no test of the
  // block's end on every byte.
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  // Bytes that stop the scan of an unquoted field in place: the delimiter,
  // line feed, carriage return, double quote and NUL; and of a quoted one:
  // the double quote, line feed and NUL.
  std::array<bool, 256> stops_{};
  std::array<bool, 256> quoted_stops_{};
  bool in_place_ = true;         // false for a delimiter that is itself one of the others
  bool field_by_field_ = false;  // read_field_by_field() was asked for
  // The mark of a comment line; a line feed (which the blank lines take
  // first) when there are none.
  char comment_ = '\n';
  bool delimiter_found_ = true;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t block_start_ = 0;   // where in the input the block's first byte stands
  std::uint64_t record_start_ = 0;  // where the current record starts
  bool input_ended_ = false;
  bool failed_ = false;
  bool started_ = false;
  bool dropped_mark_ = false;
  bool line_feed_pending_ = false;         // the last line ended with a carriage return
  csv_status stopped_ = csv_status::end;   // why a field read stopped
  csv_status ended_ = csv_status::record;  // an error, once met, ends every later read

  // The current record when it is read field by field (not in place): the
  // unquoted bytes of its kept fields, one after the other, and where each
  // field ends. Both keep their capacity from record to record, so a long
  // run allocates only for its longest record.
  std::string text_;
  std::vector<std::size_t> ends_;
  std::size_t keep_ = std::numeric_limits<std::size_t>::max();
  std::size_t field_count_ = 0;
  bool keeping_ = true;  // the field being read is kept
  bool dropped_text_ = false;

  long line_ = 1;
  long record_line_ = 0;  // the line where the record being read starts
  long error_line_ = 0;
};
