/*
 * Builds the six title lines as blank-padded 80-character texts and writes them with the empty
 * lines around them. Each write takes the next statement number, counted up from banner_first, so
 * the order of the writes fixes their numbers.
 */
#include "dialogue/banner.h"

#include <cstring>
#include <string_view>

#include "console/formatted_write.h"
#include "dialogue/statements.h"

namespace {

// `column` counts from 1, and the text must end by column 80: "By" at 40 fills offsets 39 and 40.
// Column 1 must stay blank, because it becomes the record's carriage control.
void place(char (&line)[80], int column, std::string_view text) {
  std::memset(line, ' ', sizeof line);
  std::memcpy(line + column - 1, text.data(), text.size());
}

std::string_view whole(const char (&line)[80]) { return {line, sizeof line}; }

// The new-record item closes the text's record and leaves an empty one as the statement's last,
// which shows as an empty line.
constexpr field_item line_then_empty[] = {text_field(), new_record()};
constexpr field_item line_alone[] = {text_field()};
constexpr field_item line_then_two_empty[] = {text_field(), new_record(), new_record()};

}  // namespace

banner_lines build_banner() {
  banner_lines banner;
  place(banner.line[0], 25, "Regionalized Regression Analysis");
  place(banner.line[1], 14, "of Low-Flow Characteristics on Selected Carrowmey Streams");
  place(banner.line[2], 40, "By");
  place(banner.line[3], 25, "Carrowmey Low-Flow Study Team");
  place(banner.line[4], 14, "(This program computes estimates of the 7-day 2-year and");
  place(banner.line[5], 14, "7-day 10-year flow values at ungaged sites in Carrowmey.)");
  return banner;
}

void write_banner(const banner_lines& banner) {
  int at = statement::banner_first;
  for (int i = 0; i < 3; ++i) write_free(at++);
  write_title_lines(banner, at);
  // write_title_lines counts on its own copy of the number, so its four statements are added here.
  at += 4;
  for (int i = 0; i < 2; ++i) write_free(at++);
  const field_value fifth[] = {whole(banner.line[4])};
  write_formatted(at++, line_alone, fifth);
  const field_value sixth[] = {whole(banner.line[5])};
  write_formatted(at++, line_then_two_empty, sixth);
  for (int i = 0; i < 3; ++i) write_free(at++);
}

void write_title_lines(const banner_lines& banner, int first_statement) {
  int at = first_statement;
  for (int i = 0; i < 4; ++i) {
    const field_value value[] = {whole(banner.line[i])};
    write_formatted(at++, line_then_empty, value);
  }
}
