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

}  // namespace

void write_formatted(console_state& console, int statement, field_layout layout, field_values values) {
  record current;
  run_layout(layout, values, current, [&console, statement](const record& done) {
    write_record(console, statement, done.cells, done.length, true);
  });
  write_record(console, statement, current.cells, current.length, false);
}

void write_free(console_state& console, int statement, std::string_view text) {
  // A blank in column 1, then the text; a text longer than the rest of the
  // record is left out, as in `record::put`.
  if (text.size() > record_size - 1) text = {};
  write_shown_record(console, statement, ' ', text.data(), text.size(), false);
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
