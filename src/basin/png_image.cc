/*
 * Writes a PNG in memory: the signature, then a header chunk, one chunk holding all the
 * zlib-compressed rows, and an empty end chunk. The pixel span must hold at least width * height *
 * 4 bytes, as its length is not checked.
 */
#include "basin/png_image.h"

#include <zlib.h>

#include <string_view>
#include <vector>

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  // Highest byte first, the order PNG uses: 13 becomes 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk: its length, its type and data, and the CRC of those two.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  // Marked after the length is written, because the CRC leaves the length out.
  const std::size_t start = out.size();
  out += type;
  out += data;
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  put_u32(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string encode_png(std::size_t width, std::size_t height, std::span<const std::uint8_t> rgba) {
  // Each row after its filter byte, 0 (none).
  std::vector<Bytef> raw;
  raw.reserve(height * (width * 4 + 1));
  for (std::size_t row = 0; row < height; ++row) {
    raw.push_back(0);
    const auto first = rgba.begin() + static_cast<std::ptrdiff_t>(row * width * 4);
    raw.insert(raw.end(), first, first + static_cast<std::ptrdiff_t>(width * 4));
  }
  // The worst-case size, so the output fits; compress2 then lowers packed_size to the bytes used,
  // and only those enter the chunk. Level 1 favours speed over size.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<Bytef> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 1);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  // The length is given because the text holds zero bytes, at which it would otherwise end.
  header += std::string_view("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", std::string_view(reinterpret_cast<const char*>(packed.data()), packed_size));
  put_chunk(out, "IEND", {});
  return out;
}
