#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "table/line_cut.h"
#include "table/record_source.h"
#include "io/streams.h"

// A record source whose input can also be read on several threads, in
// chunks of whole lines (chunked_run.h): the CSV reader (csv_source.h) and
// the JSON Lines reader (jsonl_reader.h).
//
// Two sides. The reading thread's reader, once the header is read, reads
// no more records: it hands its input on as bytes of whole lines
// (take_lines(): csv_reader::take_lines has the rules; JSON Lines lines end
// at line feeds alone) and reads on with refill(). The other threads read
// those bytes as records, each with a reader like it (reader_like()), anew
// for each chunk (read_anew()).
//
//   the reading thread:  take_lines "A,3,100,10\nB,3,1" (room 14)
//                          -> {11 bytes "A,3,100,10\n", ends a line}
//   a chunk's reader:    read_anew(1, false) over "A,3,100,10\n"
//                          -> next(): the record {A, 3, 100, 10}, then the end
class chunk_source : public record_source {
 public:
  // The reading thread's side.
  virtual lines_taken take_lines(char* into, std::size_t room, bool piece) = 0;
  virtual std::size_t buffered() const = 0;
  virtual bool refill() = 0;
  virtual bool read_failed() const = 0;
  // The line the next record starts on, from 1.
  virtual long line() const = 0;

  // The chunks' readers' side.
  //
  // A reader of the same kind, options and header, over `input`, reading
  // it in reads of `block` bytes (at least a chunk's) where it can choose.
  virtual std::unique_ptr<chunk_source> reader_like(input_device& input, std::size_t block) const = 0;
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
