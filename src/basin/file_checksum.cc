/*
 * Streams the file through zlib in 64 KiB chunks, carrying the checksum between them.
 */
#include "basin/file_checksum.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>

std::string file_crc32(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  uLong crc = crc32(0, nullptr, 0);
  std::array<char, 1 << 16> chunk{};
  while (file) {
    file.read(chunk.data(), chunk.size());
    // The last, short read sets failbit, yet its bytes still count.
    const std::streamsize got = file.gcount();
    if (got > 0) crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(got));
  }
  // End of file sets failbit too, so only badbit means failure.
  if (file.bad()) return {};
  // Eight digits and the terminating null.
  std::array<char, 9> text{};
  std::snprintf(text.data(), text.size(), "%08lx", static_cast<unsigned long>(crc & 0xffffffffUL));
  return text.data();
}
