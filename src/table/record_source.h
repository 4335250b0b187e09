#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "table/csv_reader.h"
#include "table/file_problem.h"
#include "table/record_status.h"

// Where a batch's records come from: a CSV file or JSON Lines. The first
// record is the header (a CSV file's header row; the keys of a JSON Lines
// file's first object), every later one a row of fields in the header's
// order. A record's field_count is all its fields, its fields those kept.
// This is the reading of records alone; a source whose input can also be
// read on several threads, in chunks, is a chunk_source (chunk_source.h).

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
};
