#pragma once
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "console/field_items.h"

// The rules that turn a formatted write into output bytes, written once and
// used both while the program runs (formatted_write.cc, console_writer.cc)
// and at compile time (compiled_writes.h), so that prepared bytes and bytes
// laid out record by record cannot drift apart.
//
// A statement's layout is executed into records; a record's column 1 is its
// carriage control, which is not shown but chooses what goes before the
// record's line; the last line of a statement stays open, its line end owed
// to whatever comes next.

inline constexpr std::size_t record_size = 8192;

// One output record being built: cells from column 1, its length the highest
// column written. Cells past `length` are never read.
struct record {
  char cells[record_size];
  std::size_t length = 0;
  std::size_t column = 1;

  constexpr void start() {
    length = 0;
    column = 1;
  }
  // `width` columns from the current one, or null when they do not fit in a
  // record. Columns skipped over inside the record read as blanks.
  constexpr char* at(std::size_t width) {
    if (column > record_size || width > record_size - (column - 1)) return nullptr;
    const std::size_t from = column - 1;
    if (from > length) std::fill(cells + length, cells + from, ' ');
    if (from + width > length) length = from + width;
    column += width;
    return cells + from;
  }
  constexpr void put(std::string_view text) {
    // An empty text may have no storage at all: nothing to copy.
    char* to = at(text.size());
    if (to != nullptr && !text.empty()) std::copy(text.begin(), text.end(), to);
  }
};

// Runs `layout` into `rec` with `value_count` values: `emit(rec)` for each
// record closed by a new-record item, `fill(item, index, rec)` for each data
// field, which puts value `index` at the record's current column. Returns
// when the items are done or the values run out before a data field; the
// record left in `rec` is the statement's last.
template <class Emit, class Fill>
constexpr void execute(field_layout layout, std::size_t value_count, record& rec, Emit&& emit, Fill&& fill) {
  std::size_t next_value = 0;
  int repeat_count = 1;
  rec.start();
  for (const field_item& item : layout) {
    if (item.is_data() && next_value == value_count) return;
    switch (item.kind) {
      case item_kind::literal: rec.put(item.text); break;
      case item_kind::tab: rec.column = item.width > 0 ? static_cast<std::size_t>(item.width) : 1; break;
      case item_kind::move_right: rec.column += static_cast<std::size_t>(item.width > 0 ? item.width : 0); break;
      case item_kind::new_record:
        emit(rec);
        rec.start();
        break;
      case item_kind::repeat: repeat_count = item.width > 0 ? item.width : 1; break;
      case item_kind::text_field:
      case item_kind::integer_field:
      case item_kind::fixed_field:
        for (; repeat_count > 0 && next_value < value_count; --repeat_count) fill(item, next_value++, rec);
        repeat_count = 1;
        break;
    }
  }
}

// What one record of `length` cells writes: `lead` (at most 4 bytes: the owed
// line end as the carriage control shapes it, or the spacing the control
// asks for), then columns 2 to `length`, then a line end when a new-record
// item closed it. Afterwards a line end is owed exactly when it was not
// closed.
struct record_frame {
  char lead[4];
  std::size_t lead_length;
  std::size_t shown_length;
  bool line_end;  // closed by a new-record item
  constexpr std::size_t total() const { return lead_length + shown_length + (line_end ? 2 : 0); }
};

//   (' ', 15 cells, owed, off the console)  -> lead "\r\n"
//   ('0', 15 cells, not owed)               -> lead "\r\n"
//   (' ', 1 cell, not owed, off the console) -> lead " "
constexpr record_frame frame_of(char control, std::size_t length, bool closed_by_new_record, bool line_end_owed,
                                bool console_output) {
  record_frame frame{{'\r', '\n', '\r', '\n'}, 0, length > 1 ? length - 1 : 0, closed_by_new_record};
  if (line_end_owed) {
    // An empty record reads as a blank control: one line end.
    frame.lead_length = 2;
    if (length >= 1 && control == '0') {
      frame.lead_length = 4;
    } else if (length >= 1 && control == '1') {
      frame.lead[2] = '\f', frame.lead_length = 3;
    } else if (length >= 1 && control == '+') {
      frame.lead_length = 1;
    }
  } else if (length >= 1) {
    if (control == '0') {
      frame.lead_length = 2;
    } else if (control == '1') {
      frame.lead[0] = '\f', frame.lead_length = 1;
    } else if (console_output) {
      frame.lead_length = 1;
    } else if (length == 1) {
      // Off the console a plain control character is dropped, except that a
      // record holding nothing else keeps it.
      frame.lead[0] = control, frame.lead_length = 1;
    }
  }
  return frame;
}

// The layout of a free-form write of `text`: a blank in column 1, then the
// text (formatted_write.h, write_free).
//   free_form("") is one blank cell: an empty line.
struct free_form_layout {
  field_item items[2];
  constexpr operator field_layout() const { return items; }  // NOLINT: a layout like any other
};
constexpr free_form_layout free_form(std::string_view text = {}) { return {{move_right(1), literal(text)}}; }
