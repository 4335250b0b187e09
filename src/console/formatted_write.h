#pragma once
#include <cstddef>
#include <string_view>

#include "console/console_state.h"
#include "console/field_items.h"

// Formatted and free-form writes to standard output, and formatted writes
// into a text. A record's column 1 is carriage control: on the console it is
// not shown, so a text written from column 1 shows without its first
// character.

// Executes `layout` with `values` as one statement: one record, or more when the
// layout holds new-record items. Once the values are used up, the
// items that follow are carried out up to the next data field.
//   write_formatted(console, 44, {{literal("  Enter region")}}) shows " Enter region"
void write_formatted(console_state& console, int statement, field_layout layout, field_values values = {});

// A record of a blank followed by `text`, every character kept; with no text,
// one empty line.
void write_free(console_state& console, int statement, std::string_view text = {});

// Executes `layout` into `target` of `length` characters instead of the
// console: columns that no item writes are blanks; no carriage control.
//   format_to_text({{integer_field(2)}}, {{3}}, regtext, 2) -> " 3"
void format_to_text(field_layout layout, field_values values, char* target, std::size_t length);

// The integer field of width `width`: right-aligned digits with a leading
// "-" for negatives, or `width` asterisks when they do not fit.
//   (1, 2) -> " 1"   (-5, 2) -> "-5"   (100, 2) -> "**"
void integer_field_text(std::int32_t value, int width, char* out);
