#pragma once

// Why a batch input was refused as a file (batch_stop::file_error), for a
// program that acts on the reason; the message says it in words, with the
// file's own names.
enum class file_problem {
  none,
  no_header,           // the input is empty, or has only empty rows
  unterminated_quote,  // CSV: a quoted field never closes
  text_after_quote,    // CSV: something other than a delimiter or line end after a closing quote
  too_long,            // a row (a JSON Lines line) longer than max_line
  not_text,            // CSV: a NUL byte
  utf16,               // CSV: the file is UTF-16
  utf32,               // CSV: the file is UTF-32
  not_json,            // JSON Lines: a line that is not one JSON object, or not UTF-8
  nested_too_deep,     // JSON Lines: objects or arrays inside a value nested deeper than the reader takes
  too_many_keys,       // JSON Lines: an object with more keys than a header may have columns
  header_too_wide,     // more than max_columns columns
  result_column,       // a header name is one of the result columns
  name_twice,          // a name appears twice, as it stands or ignoring case and blanks
  columns_missing,     // a required column is absent
  json_keys,           // JSON Lines output: two names become the same key
};
