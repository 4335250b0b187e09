#pragma once

// The six title lines, 80 characters each, built once when the run starts:
// each is blank but for one text from a given column.
extern char banner1[80];
extern char banner2[80];
extern char banner3[80];
extern char banner4[80];
extern char banner5[80];
extern char banner6[80];

void build_banner();

// The banner that opens every site: 3 empty lines, banner1 to banner4 each
// followed by an empty line, 2 empty lines, banner5, banner6, 5 empty lines.
void write_banner();

// banner1 to banner4, each followed by an empty line, as statements
// `first_statement` to `first_statement` + 3 (the report repeats them).
void write_title_lines(int first_statement);
