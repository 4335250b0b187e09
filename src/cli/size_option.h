#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The value of a size option (--max-line), as every command takes it.

// A size in bytes: digits, then K, M or G (either case) for KiB, MiB or
// GiB; from 1 byte to 1024G.
//   "64M" -> 67108864   "4096" -> 4096   "0", "1.5M", "2T", "" -> nothing
std::optional<std::size_t> size_named(std::string_view text);

// Why `value` is no size, or nothing when it is one.
//   check_size("0") -> "\"0\" is not a size: bytes from 1 to 1024G, with K, M or G for KiB, MiB or GiB"
std::optional<std::string> check_size(std::string_view value);
