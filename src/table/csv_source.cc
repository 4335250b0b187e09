/*
 * Translates the CSV reader's status for a record into the batch's status; a status outside the
 * three plain ones also stores its problem and message, and open_at_end later relies on that
 * problem.
 */
#include "table/csv_source.h"

#include "table/csv_errors.h"

record_status csv_source::next(csv_record& record) {
  const csv_status status = reader_.next(record);
  switch (status) {
    case csv_status::record: return record_status::record;
    case csv_status::end: return record_status::end;
    case csv_status::read_failed: return record_status::read_failed;
    default:
      problem_ = problem_of(status);
      message_ = message_of(status, reader_.max_record());
      return record_status::file_error;
  }
}

std::unique_ptr<chunk_source> csv_source::reader_like(input_device& input, std::size_t block) const {
  auto like = std::make_unique<csv_source>(input, delimiter_, reader_.max_record(), block);
  like->keep_fields(keep_);
  return like;
}

// `start` and `line` are written only when the stored problem is an unterminated quote; otherwise
// the caller's values stay untouched.
bool csv_source::open_at_end(std::uint64_t& start, long& line) const {
  if (problem_ != file_problem::unterminated_quote) return false;
  start = reader_.record_start();
  line = reader_.record_line();
  return true;
}
