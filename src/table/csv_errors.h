#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "table/csv_reader.h"
#include "table/file_problem.h"

// A CSV reading that ended otherwise than at the end, as the batch reports
// it: why (a file problem), and in words. `max_line` is the limit a row
// too long passed, and `limit_option` the option that sets it, if any.
//   message_of(csv_status::utf16, ...) -> "the file is UTF-16; save it as UTF-8"
file_problem problem_of(csv_status status);
std::string message_of(csv_status status, std::size_t max_line, std::string_view limit_option = "--max-line");

// Why a table has no header: nothing but blank lines (and comments), or
// rows of empty fields too.
//   no_header_message(false) -> "no header row: the input is empty"
//   no_header_message(true)  -> "no header row: the input has only empty rows"
std::string_view no_header_message(bool only_empty_rows);

// A row whose fields are not as many as the header's columns, in words.
//   append_width_refusal(text, 1, 3) appends "row has 1 field, the header has 3"
void append_width_refusal(std::string& text, std::size_t fields, std::size_t width);
