/*
 * Adapts a csv_reader to the chunk_source interface: reading, refilling and position queries go
 * straight to the one reader it owns. Beside it stand the settings needed to build a second source
 * with the same behaviour, and the problem and message of the last file error. Those two are
 * filled by next(), so they mean something only after it has returned file_error.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "table/csv_reader.h"
#include "table/file_problem.h"
#include "table/chunk_source.h"
#include "io/streams.h"

// The CSV reader as a source of the batch's records: its errors as the
// batch reports them (csv_errors.h).
class csv_source final : public chunk_source {
 public:
  csv_source(input_device& source, char delimiter, std::size_t max_line, std::size_t block = csv_reader::default_buffer)
      : reader_(source, block, delimiter, max_line), delimiter_(delimiter) {}

  record_status next(csv_record& record) override;
  long error_line() const override { return reader_.error_line(); }
  // The view points into message_, so it holds only until a later file error overwrites that
  // string.
  std::string_view error_message() const override { return message_; }
  file_problem error_problem() const override { return problem_; }
  void keep_fields(std::size_t most) override {
    // Remembered here as well as passed on, because reader_like must give the new source the same
    // limit.
    keep_ = most;
    reader_.keep_fields(most);
  }
  bool dropped_byte_order_mark() const override { return reader_.dropped_byte_order_mark(); }

  lines_taken take_lines(char* into, std::size_t room, bool piece) override {
    return reader_.take_lines(into, room, piece);
  }
  std::size_t buffered() const override { return reader_.buffered(); }
  bool refill() override { return reader_.refill(); }
  bool read_failed() const override { return reader_.read_failed(); }
  long line() const override { return reader_.line(); }
  std::unique_ptr<chunk_source> reader_like(input_device& input, std::size_t block) const override;
  void read_anew(long first_line, bool after_carriage_return) override {
    reader_.read_anew(first_line, after_carriage_return);
  }
  bool all_read() const override { return reader_.all_read(); }
  bool after_carriage_return() const override { return reader_.after_carriage_return(); }
  bool open_at_end(std::uint64_t& start, long& line) const override;

 private:
  csv_reader reader_;
  char delimiter_;
  std::size_t keep_ = std::numeric_limits<std::size_t>::max();
  file_problem problem_ = file_problem::none;
  std::string message_;
};
