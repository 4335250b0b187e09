/*
 * Turns the status that stopped a CSV reading, or a bad header or row width, into a file problem
 * and a message. The two switches over csv_status cover the same statuses and must be kept in
 * step.
 */
#include "table/csv_errors.h"

#include "numbers/number_text.h"

// The default also takes read_failed, so none does not prove that the input was read to its end.
file_problem problem_of(csv_status status) {
  switch (status) {
    case csv_status::unterminated_quote: return file_problem::unterminated_quote;
    case csv_status::text_after_quote: return file_problem::text_after_quote;
    case csv_status::too_long: return file_problem::too_long;
    case csv_status::nul_byte: return file_problem::not_text;
    case csv_status::utf16: return file_problem::utf16;
    case csv_status::utf32: return file_problem::utf32;
    default: return file_problem::none;
  }
}

// "Here" and "this line" rely on the line csv_reader reports: the opening quote's for an
// unterminated field, the row's first for one too long.
std::string message_of(csv_status status, std::size_t max_line, std::string_view limit_option) {
  switch (status) {
    case csv_status::unterminated_quote: return "unterminated quote: the quoted field that opens here never closes";
    case csv_status::text_after_quote:
      return "text after a closing quote (a double quote inside a quoted field is written twice)";
    case csv_status::too_long: {
      std::string message = "a row longer than ";
      append_count(message, max_line);
      message += " bytes starts on this line";
      // An empty option leaves out the hint.
      if (!limit_option.empty()) {
        message += " (";
        message += limit_option;
        message += " sets that limit)";
      }
      return message;
    }
    case csv_status::nul_byte: return "a NUL byte: the file is not text (CSV has no NUL bytes)";
    case csv_status::utf16: return "the file is UTF-16; save it as UTF-8";
    case csv_status::utf32: return "the file is UTF-32; save it as UTF-8";
    default: return {};
  }
}

std::string_view no_header_message(bool only_empty_rows) {
  return only_empty_rows ? "no header row: the input has only empty rows" : "no header row: the input is empty";
}

// Appends without clearing the text and does not compare the counts itself; zero fields take the
// plural.
void append_width_refusal(std::string& text, std::size_t fields, std::size_t width) {
  text += "row has ";
  append_count(text, fields);
  text += fields == 1 ? " field, the header has " : " fields, the header has ";
  append_count(text, width);
}
