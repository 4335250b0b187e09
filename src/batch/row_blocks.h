#pragma once
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/row_step.h"

// Rows of a batch in a block of their own: copied out of the reader's
// buffer on the reading thread, estimated on another, and the output they
// make, handed on in input order by a third. A block is cleared and filled
// again, so that its room is made once for a whole run.
//
//   block.add({fields {"A", "3", "100", "10", ""}, 5, "", plain, "A,3,100,10,"});
//   block.add({fields {"B, upper", "1", ...}, 5, "", not plain});
//   row_block::reader(block, ',').next(fields, row)
//     -> fields {"A","3","100","10",""}, 5 fields, plain, text "A,3,100,10,"
class row_block {
 public:
  // A block is full once it holds this many bytes of rows, or this many
  // rows (of short rows, so that the list of rows stays small too).
  static constexpr std::size_t full_bytes = std::size_t{128} << 10;
  static constexpr std::size_t full_rows = 4096;

  row_block();

  // One row into a block that is not full: its fields, its count of
  // fields, the reader's refusal and, when it needs no quotes with the
  // input's delimiter (csv_record::plain), its text as the input had it. A
  // plain row of the header's fields alone, not refused, is kept as that
  // text and split again where it is estimated: none of its fields holds
  // the delimiter. (The reading thread adds every row: the common one,
  // plain and with room for it, is one copy.)
  void add(const row_input& row) {
    if (row.plain && row.field_count == row.fields.size() && row.refusal.empty() &&
        room_ - used_ >= row.text.size()) {
      if (!row.text.empty()) std::memcpy(bytes_.get() + used_, row.text.data(), row.text.size());
      used_ += row.text.size();
      rows_[row_count_++] = {used_, 2 * row.fields.size() + 1};
      return;
    }
    add_other(row);
  }

  // The rows one after another, from the first: each row's fields, as
  // views into the block, into `fields`, and its plain text (empty when it
  // is not plain).
  class reader {
   public:
    explicit reader(const row_block& block, char delimiter) : block_(block), delimiter_(delimiter) {}
    // False after the last row; `row` views `fields` and the block.
    bool next(std::vector<std::string_view>& fields, row_input& row);

   private:
    const row_block& block_;
    char delimiter_;
    std::size_t row_ = 0;
    std::size_t begin_ = 0;  // of the row's bytes
    std::size_t end_ = 0;    // of the fields' ends used so far
    std::size_t other_ = 0;  // of the rows that are not plain, read so far
  };

  std::size_t size() const { return row_count_; }
  bool empty() const { return row_count_ == 0; }
  bool full() const { return used_ >= full_bytes || row_count_ == full_rows; }

  // The rows gone, the counts zero; the room kept, unless a row far longer
  // than a block's made it grow.
  void clear();

  // What estimating the rows made: their output bytes, and how many had
  // results and how many were refused.
  std::string output;
  long estimated = 0;
  long refused = 0;
  long sequence = 0;  // the block's place in the input, from 0

 private:
  // A row in two words, since the reading thread writes one per row and
  // another thread reads it: where its bytes end (they begin where the
  // row before ended), and its number of fields with the plain mark.
  struct stored_row {
    std::size_t end;    // in bytes_
    std::size_t count;  // of fields, times 2, plus 1 when plain
  };
  // What a row that is not plain has beside its fields: its count of
  // fields (more than it keeps when it is wider than the header), and
  // where its refusal's bytes, after its fields', end.
  struct other_row {
    std::size_t field_count;
    std::size_t refusal_end;  // in bytes_
  };
  // A row that is not plain, or that needs more room.
  void add_other(const row_input& row);
  void make_room(std::size_t count);

  // The rows' bytes, one after another: `used_` of `room_`.
  std::unique_ptr<char[]> bytes_;
  std::size_t room_ = 0;
  std::size_t used_ = 0;
  std::vector<std::size_t> ends_;  // where each field of a row that is not plain ends in bytes_
  std::vector<other_row> others_;  // one for each row that is not plain, in order
  std::unique_ptr<stored_row[]> rows_;  // full_rows of them
  std::size_t row_count_ = 0;
};
