#pragma once
#include <span>
#include <string_view>

// The page's files (src/serve/page/) and the OpenAPI description, built into
// the program: nothing is ever read from disk to answer a request.
struct embedded_file {
  std::string_view name;  // "index.html", "openapi.json", ...
  std::string_view bytes;
};

std::span<const embedded_file> embedded_files();

// The file of that name, or an empty view.
std::string_view embedded_file_named(std::string_view name);
