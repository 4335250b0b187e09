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
