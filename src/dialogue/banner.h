#pragma once

// The six title lines, 80 characters each: each is blank but for one text
// from a given column.
struct banner_lines {
  char line[6][80];
};

//   build_banner().line[2] -> 39 blanks, "By", 39 blanks
banner_lines build_banner();

// The banner that opens every site: 3 empty lines, banner1 to banner4 each
// followed by an empty line, 2 empty lines, banner5, banner6, 5 empty lines.
void write_banner(const banner_lines& banner);

// banner1 to banner4, each followed by an empty line, as statements
// `first_statement` to `first_statement` + 3 (the report repeats them).
void write_title_lines(const banner_lines& banner, int first_statement);
