#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "table/csv_reader.h"
#include "table/file_problem.h"
#include "table/line_cut.h"

// Where a batch's records come from: a CSV file or JSON Lines. The first
// record is the header (a CSV file's header row; the keys of a JSON Lines
// file's first object), every later one a row of fields in the header's
// order. A record's field_count is all its fields, its fields those kept.

enum class record_status {
  record,       // a record was read
  end,          // no more records
  file_error,   // the input is not usable as it stands (error_message says why)
  read_failed,  // the device reported a failure
};

class record_source {
 public:
  virtual ~record_source() = default;

  // The next record; its fields stay valid until the next call.
  virtual record_status next(csv_record& record) = 0;

  // After a file error or a failed read: the line it happened on, and for a
  // file error what is wrong, in a few words.
  virtual long error_line() const = 0;
  virtual std::string_view error_message() const = 0;
  virtual file_problem error_problem() const = 0;

  // Why the record just read cannot be a row as it stands (a JSON object
  // with a key twice, a nested value, a key the header lacks), or empty;
  // its fields are given all the same.
  virtual std::string_view refusal() const { return {}; }

  // Whether records whose fields are all empty before the header are
  // skipped (CSV: spreadsheets write ",,,," for an empty row); a JSON Lines
  // header is never skipped.
  virtual bool skips_empty_headers() const { return true; }

  // Columns a later record may have that the header lacks, added after the
  // header's own (JSON Lines, whose objects may leave keys out: a file whose
  // first site is in region 3 may give precip later). Called after the
  // header is read; CSV records have their header's width and take none.
  virtual void add_columns(std::span<const std::string> names) { static_cast<void>(names); }

  // From the next record on, fields after the first `most` are counted, not
  // kept (CSV, csv_reader::keep_fields); JSON Lines records have the
  // header's width and keep all.
  virtual void keep_fields(std::size_t most) { static_cast<void>(most); }

  // Whether a byte order mark was dropped from the start of the input, so
  // that one beginning the first name is a second.
  virtual bool dropped_byte_order_mark() const { return false; }

  // Whether a record was read whose row next() gives without reading (a
  // JSON Lines header is its first row too).
  virtual bool row_owed() const { return false; }

  // For the input read on several threads (chunked_run.h). The reading
  // thread's reader, once the header is read, hands the input on as bytes
  // of whole lines (take_lines(): csv_reader::take_lines has the rules; JSON
  // Lines lines end at line feeds alone) and reads on with refill(); the
  // other threads read those bytes as records, each with a reader like it
  // (reader_like()), anew for each chunk (read_anew()).
  virtual lines_taken take_lines(char* into, std::size_t room, bool piece) = 0;
  virtual std::size_t buffered() const = 0;
  virtual bool refill() = 0;
  virtual bool read_failed() const = 0;
  // The line the next record starts on, from 1.
  virtual long line() const = 0;
  // A reader of the same kind, options and header, over `input`, reading
  // it in reads of `block` bytes (at least a chunk's) where it can choose.
  virtual std::unique_ptr<record_source> reader_like(input_device& input, std::size_t block) const = 0;
  // From here on the device is read anew from a record's start, the input
  // known to be text, its first line numbered `first_line`;
  // `after_carriage_return`: a line feed first is part of the line end
  // before it (csv_reader::read_anew).
  virtual void read_anew(long first_line, bool after_carriage_return) = 0;
  // Whether every byte read from the device has been read as records.
  virtual bool all_read() const = 0;
  // Whether the last record ended with a carriage return whose line feed
  // may yet come.
  virtual bool after_carriage_return() const { return false; }
  // After a file error: whether it is only that the input ended inside a
  // record (a quoted field still open), which more input would go on; then
  // where in the input that record starts, in bytes, and on which line.
  virtual bool open_at_end(std::uint64_t& start, long& line) const {
    static_cast<void>(start);
    static_cast<void>(line);
    return false;
  }
};
