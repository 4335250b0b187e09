#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A PNG file of an 8-bit RGBA image, rows from the top, four bytes a pixel
// (red, green, blue, alpha), compressed by zlib with each row unfiltered.
//   encode_png(1, 1, {255, 0, 0, 255}) -> "\x89PNG\r\n\x1a\n" ... one red pixel
std::string encode_png(std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba);
