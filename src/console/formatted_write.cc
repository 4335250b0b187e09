#include "console/formatted_write.h"

#include <cstring>

#include "console/console_writer.h"
#include "console/fixed_field.h"
#include "console/record_layout.h"

namespace {

// Runs `layout` with `values` into `rec` (record_layout.h), the values
// written by their fields.
template <class Emit>
void run_layout(field_layout layout, field_values values, record& rec, Emit emit) {
  execute(layout, values.size(), rec, emit, [values](const field_item& item, std::size_t index, record& into) {
    const field_value& value = values[index];
    if (item.kind == item_kind::text_field) {
      into.put(value.text);
    } else if (char* to = into.at(static_cast<std::size_t>(item.width))) {
      if (item.kind == item_kind::integer_field) {
        integer_field_text(value.integer, item.width, to);
      } else {
        fixed_field_text(value.real, item.width, item.decimals, to);
      }
    }
  });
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
  run_layout(layout, values, current,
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
  run_layout(layout, values, into, [](const record&) {});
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
