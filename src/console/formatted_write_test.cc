#include "console/formatted_write.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console_writer.h"
#include "console/memory_console.h"

namespace {

TEST(IntegerField, RightAlignedOrAsterisks) {
  struct Case {
    std::int32_t value;
    int width;
    const char* want;
  };
  constexpr Case cases[] = {
      {1, 2, " 1"},
      {3, 2, " 3"},
      {0, 2, " 0"},
      {-5, 2, "-5"},
      {100, 2, "**"},
      {-10, 2, "**"},
      {99, 2, "99"},
      {-2147483647 - 1, 11, "-2147483648"},
      {-2147483647 - 1, 10, "**********"},
      {42, 5, "   42"},
  };
  for (const Case& c : cases) {
    char out[16];
    integer_field_text(c.value, c.width, out);
    EXPECT_EQ(std::string(out, c.width), c.want) << c.value;
  }
}

TEST(FormatToText, FillsTheTargetAndBlanksTheRest) {
  constexpr field_item two[] = {integer_field(2)};
  char regtext[2];
  for (const auto& [region, want] : {std::pair{1, " 1"}, {2, " 2"}, {3, " 3"}}) {
    const field_value value[] = {region};
    format_to_text(two, value, regtext, 2);
    EXPECT_EQ(std::string(regtext, 2), want);
  }
  constexpr field_item spaced[] = {tab_to(3), literal("ab")};
  char wide[6];
  format_to_text(spaced, {}, wide, sizeof wide);
  EXPECT_EQ(std::string(wide, sizeof wide), "  ab  ");
}

// Records as they show redirected: column 1 dropped, line ends between them.
std::string written(field_layout layout, field_values values) {
  memory_console io("");
  write_free(io.console, 1);
  write_formatted(io.console, 2, layout, values);
  end_pending_line(io.console);
  flush_output(io.console);
  return io.output.bytes.substr(3);  // " " and the line end owed by the first record
}

TEST(WriteFormatted, ItemsLayOutTheRecord) {
  constexpr field_item row[] = {move_right(1), literal("Q(7,2)"), tab_to(9), repeat(3), integer_field(4)};
  const field_value three[] = {1, 22, 333};
  EXPECT_EQ(written(row, three), "Q(7,2)    1  22 333\r\n");

  // Values run out before a data field: the layout stops there.
  const field_value one[] = {1};
  constexpr field_item two_fields[] = {integer_field(3), literal(" and"), integer_field(3), literal("never")};
  EXPECT_EQ(written(two_fields, one), " 1 and\r\n");

  // A text field keeps trailing blanks; two new-record items give two empty lines.
  constexpr field_item text_then_two[] = {text_field(), new_record(), new_record()};
  const field_value padded[] = {std::string_view(" ab  ")};
  EXPECT_EQ(written(text_then_two, padded), "ab  \r\n\r\n\r\n");

  // Table head: texts at given columns on two lines and an empty one.
  constexpr field_item head[] = {literal(" A"), tab_to(6),    literal("B"), new_record(),
                                 tab_to(4),     literal("C"), new_record()};
  EXPECT_EQ(written(head, {}), "A   B\r\n  C\r\n\r\n");
}

}  // namespace
