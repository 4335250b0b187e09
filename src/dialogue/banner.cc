#include "dialogue/banner.h"

#include <cstring>
#include <string_view>

#include "console/formatted_write.h"
#include "dialogue/statements.h"

char banner1[80];
char banner2[80];
char banner3[80];
char banner4[80];
char banner5[80];
char banner6[80];

namespace {

void place(char (&line)[80], int column, std::string_view text) {
  std::memset(line, ' ', sizeof line);
  std::memcpy(line + column - 1, text.data(), text.size());
}

std::string_view whole(const char (&line)[80]) { return {line, sizeof line}; }

constexpr field_item line_then_empty[] = {text_field(), new_record()};
constexpr field_item line_alone[] = {text_field()};
constexpr field_item line_then_two_empty[] = {text_field(), new_record(), new_record()};

}  // namespace

void build_banner() {
  place(banner1, 25, "Regionalized Regression Analysis");
  place(banner2, 14, "of Low-Flow Characteristics on Selected Carrowmey Streams");
  place(banner3, 40, "By");
  place(banner4, 25, "Carrowmey Low-Flow Study Team");
  place(banner5, 14, "(This program computes estimates of the 7-day 2-year and");
  place(banner6, 14, "7-day 10-year flow values at ungaged sites in Carrowmey.)");
}

void write_banner() {
  int at = statement::banner_first;
  for (int i = 0; i < 3; ++i) write_free(at++);
  write_title_lines(at);
  at += 4;
  for (int i = 0; i < 2; ++i) write_free(at++);
  const field_value fifth[] = {whole(banner5)};
  write_formatted(at++, line_alone, fifth);
  const field_value sixth[] = {whole(banner6)};
  write_formatted(at++, line_then_two_empty, sixth);
  for (int i = 0; i < 3; ++i) write_free(at++);
}

void write_title_lines(int first_statement) {
  int at = first_statement;
  for (const auto* line : {&banner1, &banner2, &banner3, &banner4}) {
    const field_value value[] = {whole(*line)};
    write_formatted(at++, line_then_empty, value);
  }
}
