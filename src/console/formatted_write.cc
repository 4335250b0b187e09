#include "console/formatted_write.h"

#include <cstring>

#include "console/console_writer.h"
#include "console/fixed_field.h"

namespace {

constexpr std::size_t record_size = 8192;

// One output record being built: cells from column 1, its length the
// highest column written. A local of each write: nothing of it outlives the
// statement.
struct record {
  char cells[record_size];
  std::size_t length = 0;
  std::size_t column = 1;

  void start() {
    length = 0;
    column = 1;
  }
  // Columns skipped over inside the record read as blanks.
  char* at(std::size_t width) {
    if (column > record_size || width > record_size - (column - 1)) return nullptr;
    const std::size_t from = column - 1;
    if (from > length) std::memset(cells + length, ' ', from - length);
    if (from + width > length) length = from + width;
    column += width;
    return cells + from;
  }
  void put(std::string_view text) {
    // An empty text may have no storage at all: nothing to copy.
    char* to = at(text.size());
    if (to != nullptr && !text.empty()) std::memcpy(to, text.data(), text.size());
  }
};

// Runs `layout` into `rec`; `emit` is called with each record closed by a
// new-record item. Returns when the items are done or the values run out
// before a data field.
template <class Emit>
void execute(field_layout layout, field_values values, record& rec, Emit emit) {
  std::size_t next_value = 0;
  int repeat_count = 1;
  rec.start();
  for (const field_item& item : layout) {
    if (item.is_data() && next_value == values.size()) return;
    switch (item.kind) {
      case item_kind::literal:
        rec.put(item.text);
        break;
      case item_kind::tab:
        rec.column = item.width > 0 ? static_cast<std::size_t>(item.width) : 1;
        break;
      case item_kind::move_right:
        rec.column += static_cast<std::size_t>(item.width > 0 ? item.width : 0);
        break;
      case item_kind::new_record:
        emit(rec);
        rec.start();
        break;
      case item_kind::repeat:
        repeat_count = item.width > 0 ? item.width : 1;
        break;
      case item_kind::text_field:
      case item_kind::integer_field:
      case item_kind::fixed_field:
        for (; repeat_count > 0 && next_value < values.size(); --repeat_count) {
          const field_value& value = values[next_value++];
          if (item.kind == item_kind::text_field) {
            rec.put(value.text);
          } else if (char* to = rec.at(static_cast<std::size_t>(item.width))) {
            if (item.kind == item_kind::integer_field) {
              integer_field_text(value.integer, item.width, to);
            } else {
              fixed_field_text(value.real, item.width, item.decimals, to);
            }
          }
        }
        repeat_count = 1;
        break;
    }
  }
}

// Whether every record of `layout` is empty or one text from column 1: only
// literal texts, text fields and new-record items, at most one text between
// two new-record items. Prompts, messages and banner lines are all like this.
bool whole_record_texts(field_layout layout) {
  bool text_in_record = false;
  for (const field_item& item : layout) {
    if (item.kind == item_kind::new_record) {
      text_in_record = false;
    } else if ((item.kind != item_kind::literal && item.kind != item_kind::text_field) || text_in_record) {
      return false;
    } else {
      text_in_record = true;
    }
  }
  return true;
}

// Writes one record that is `text` from column 1; a text too long for a
// record leaves it empty, as in `record::put`.
void write_text_record(int statement, std::string_view text, bool closed_by_new_record) {
  if (text.empty() || text.size() > record_size) {
    write_record(statement, nullptr, 0, closed_by_new_record);
  } else {
    write_shown_record(statement, text[0], text.data() + 1, text.size() - 1, closed_by_new_record);
  }
}

// `execute` for a layout of whole-record texts, handing each text to
// the writer where it stands instead of copying it into a record first.
void write_whole_record_texts(int statement, field_layout layout, field_values values) {
  std::size_t next_value = 0;
  std::string_view open;  // the text of the record being built
  for (const field_item& item : layout) {
    if (item.kind == item_kind::new_record) {
      write_text_record(statement, open, true);
      open = {};
    } else if (item.kind == item_kind::literal) {
      open = item.text;
    } else if (next_value == values.size()) {
      break;
    } else {
      open = values[next_value++].text;
    }
  }
  write_text_record(statement, open, false);
}

}  // namespace

void write_formatted(int statement, field_layout layout, field_values values) {
  if (whole_record_texts(layout)) {
    write_whole_record_texts(statement, layout, values);
    return;
  }
  record current;
  execute(layout, values, current,
          [statement](const record& done) { write_record(statement, done.cells, done.length, true); });
  write_record(statement, current.cells, current.length, false);
}

void write_free(int statement, std::string_view text) {
  // A blank in column 1, then the text; a text longer than the rest of the
  // record is left out, as in `record::put`.
  if (text.size() > record_size - 1) text = {};
  write_shown_record(statement, ' ', text.data(), text.size(), false);
}

void format_to_text(field_layout layout, field_values values, char* target, std::size_t length) {
  record into;
  execute(layout, values, into, [](const record&) {});
  std::memset(target, ' ', length);
  std::memcpy(target, into.cells, into.length < length ? into.length : length);
}

void integer_field_text(std::int32_t value, int width, char* out) {
  char digits[12];
  char* at = digits + sizeof digits;
  // Widened so that the most negative value has a magnitude.
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) *--at = '-';
  const int used = static_cast<int>(digits + sizeof digits - at);
  if (used > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(width - used));
  std::memcpy(out + (width - used), at, static_cast<std::size_t>(used));
}
