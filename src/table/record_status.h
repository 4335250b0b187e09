#pragma once

// What a reader of records says when asked for the next one: every table
// reader (record_source, points_reader, sites_table) answers in these four
// words, and keeps the why and the line of a failure for its caller to ask.
//   "a,b\n1,2" -> record (the header), record, end
//   "\"a"      -> file_error ("unterminated quote: ...", line 1)
enum class record_status {
  record,       // a record was read
  end,          // no more records
  file_error,   // the input is not usable as it stands (the reader says why)
  read_failed,  // the device reported a failure
};
