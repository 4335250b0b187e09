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

// Stores the size `value` names in `size`; why it names none, or empty
// when it was stored.
//   read_size("4K", size)  -> "", size 4096
//   read_size("0", size)   -> "\"0\" is not a size: bytes from 1 to 1024G, with K, M or G for KiB, MiB or GiB"
[[nodiscard]] std::string read_size(std::string_view value, std::size_t& size);
