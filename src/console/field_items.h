#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// A field specification: the items that lay out one formatted write. Written
// as constexpr tables next to the code that uses them, for example a report
// row:
//   constexpr field_item row[] = {move_right(1), literal("Q(7,2)"), tab_to(9),
//                                 repeat(3), fixed_field(15, 1)};

enum class item_kind : std::uint8_t {
  literal,        // its text, from the current column
  tab,            // the current column becomes `width`
  move_right,     // the current column advances by `width`
  new_record,     // finish the record; the next item starts a new one
  text_field,     // a text value, all of it, trailing blanks included
  integer_field,  // an integer value right-aligned in `width` columns
  fixed_field,    // a real value in `width` columns with `decimals` decimals
  repeat,         // the data field that follows takes `width` values
};

struct field_item {
  item_kind kind;
  std::string_view text{};
  int width = 0;
  int decimals = 0;

  constexpr bool is_data() const {
    return kind == item_kind::text_field || kind == item_kind::integer_field || kind == item_kind::fixed_field;
  }
};

constexpr field_item literal(std::string_view text) { return {item_kind::literal, text}; }
constexpr field_item tab_to(int column) { return {item_kind::tab, {}, column}; }
constexpr field_item move_right(int columns) { return {item_kind::move_right, {}, columns}; }
constexpr field_item new_record() { return {item_kind::new_record}; }
constexpr field_item text_field() { return {item_kind::text_field}; }
constexpr field_item integer_field(int width) { return {item_kind::integer_field, {}, width}; }
constexpr field_item fixed_field(int width, int decimals) { return {item_kind::fixed_field, {}, width, decimals}; }
constexpr field_item repeat(int count) { return {item_kind::repeat, {}, count}; }

// One value for a data field.
struct field_value {
  std::string_view text{};
  std::int32_t integer = 0;
  float real = 0.0f;

  constexpr field_value() = default;
  constexpr field_value(std::string_view t) : text(t) {}  // NOLINT: values read as their kind
  constexpr field_value(std::int32_t i) : integer(i) {}   // NOLINT
  constexpr field_value(float r) : real(r) {}             // NOLINT
};

using field_layout = std::span<const field_item>;
using field_values = std::span<const field_value>;
