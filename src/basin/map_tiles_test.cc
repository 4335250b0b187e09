/*
 * Checks tile geometry, stream thresholds, painted pixels, the PNG encoder and the reading of tile
 * names against values worked out by hand. The rasters and images are tiny and built in memory, so
 * an expected pixel or byte can be traced directly through the code.
 */
#include "basin/map_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>
#include <zlib.h>

#include "basin/map_answers.h"
#include "basin/png_image.h"

namespace {

TEST(MapTiles, TopZoomIsACellAPixel) {
  struct Case {
    std::size_t width, height;
    int top;
  };
  // Sizes on either side of a doubling: 256 fits one tile and 257 does not. In 10 x 1025 the
  // longer side decides, just past 1024, and 10000 lies between 8192 and 16384, hence 6.
  constexpr Case cases[] = {{1, 1, 0}, {256, 256, 0}, {257, 10, 1}, {1000, 600, 2}, {10, 1025, 3}, {10000, 10000, 6}};
  for (const Case& c : cases) EXPECT_EQ(top_zoom(c.width, c.height), c.top) << c.width << " x " << c.height;
}

TEST(MapTiles, TilesOnTheRaster) {
  // 1000 x 600 cells: top zoom 2, 4 cells a pixel at zoom 0 (1024 cells a tile).
  struct Case {
    int zoom;
    std::size_t column, row;
    bool on;
  };
  // At zoom 2 a tile is 256 cells, so 1000 x 600 has columns 0 to 3 and rows 0 to 2; the cases
  // take the last tile and one step beyond it each way. Zooms 3 and -1 lie just outside the range.
  constexpr Case cases[] = {{0, 0, 0, true}, {0, 1, 0, false}, {0, 0, 1, false}, {1, 1, 1, true},  {1, 2, 0, false},
                            {2, 3, 2, true}, {2, 4, 0, false}, {2, 0, 3, false}, {3, 0, 0, false}, {-1, 0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(tile_on_raster(1000, 600, c.zoom, c.column, c.row), c.on) << c.zoom << "/" << c.column << "/" << c.row;
  }
}

TEST(MapTiles, StreamThreshold) {
  // 0.1 square miles = 258998.8 m^2; cells of 900 m^2: 287.78 -> 288.
  EXPECT_EQ(stream_threshold(0.1, 900), 288u);
  // A fraction of one cell rounds up to 1, and about 2.6e18 cells is capped at the largest 32-bit
  // value.
  EXPECT_EQ(stream_threshold(1e-9, 900), 1u);
  EXPECT_EQ(stream_threshold(1e12, 1), 0xFFFFFFFFu);
  // Region 2's 2.08 square miles is the smallest lower end of an area's range.
  EXPECT_EQ(default_stream_area(), 2.08f / 4.0);
}

TEST(MapTiles, RenderedPixels) {
  // 3 x 2 cells: a stream cell at (0, 1), no data at (1, 2).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> z = {10, 10, 10, 10, 10, nan};
  // The 5 equals the threshold given below, which shows that a cell draining exactly that many
  // counts as a stream.
  const std::vector<std::uint32_t> accumulation = {1, 5, 1, 1, 1, 0};
  // The source holds references to both vectors, so they are named variables that outlive it. Low
  // and high are both 10, which exercises the flat-raster range.
  relief_source source{z, accumulation, 3, 2, 5, 10, 10, 30, 30, 1};
  const std::vector<std::uint8_t> rgba = render_tile(source, 0, 0, 0);
  ASSERT_EQ(rgba.size(), 256u * 256 * 4);
  const auto pixel = [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = rgba.data() + (y * 256 + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(1, 0), (std::vector<int>{30, 90, 220, 255}));
  // Flat ground lit at 45 degrees: shade 0.35 + 0.65 * sqrt(0.5), lowest tint.
  const double shade = 0.35 + 0.65 * std::sqrt(0.5);
  EXPECT_EQ(pixel(0, 0),
            (std::vector<int>{static_cast<int>(std::lround(150 * shade)), static_cast<int>(std::lround(175 * shade)),
                              static_cast<int>(std::lround(130 * shade)), 255}));
  EXPECT_EQ(pixel(2, 1)[3], 0);  // no data
  EXPECT_EQ(pixel(3, 0)[3], 0);  // off the raster
  EXPECT_EQ(pixel(0, 2)[3], 0);
}

TEST(MapTiles, PngDecodesToItsPixels) {
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 1, 2, 3, 4, 5, 6, 7, 0};
  const std::string png = encode_png(2, 2, rgba);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // IHDR: length 13, the size 2 x 2, 8 bits, colour type 6.
  EXPECT_EQ(png.substr(8, 8), std::string("\0\0\0\x0dIHDR", 8));
  EXPECT_EQ(png.substr(16, 13), std::string("\0\0\0\x02\0\0\0\x02\x08\x06\0\0\0", 13));
  // The chunk's length is the four bytes before its type. Its low two are enough for data this
  // short.
  const std::size_t idat = png.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  const auto length = static_cast<std::uint32_t>(static_cast<unsigned char>(png[idat - 2]) << 8 |
                                                 static_cast<unsigned char>(png[idat - 1]));
  // Two rows, each a filter byte and two pixels of four bytes.
  std::vector<Bytef> raw(2 * (1 + 8));
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(png.data() + idat + 4), length), Z_OK);
  const std::vector<Bytef> want = {0, 255, 0, 0, 255, 0, 255, 0, 128, 0, 1, 2, 3, 4, 5, 6, 7, 0};
  EXPECT_EQ(raw, want);
  // IEND carries no data: a length of zero, the type, and the CRC of the type alone.
  EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

TEST(MapTiles, TileNames) {
  struct Case {
    const char* name;
    bool read;
    int zoom;
    std::size_t column, row;
  };
  // Refused names include leading zeros, signs, empty or extra parts, a missing extension and
  // numbers too large. The zeros in those rows are placeholders that are not compared.
  constexpr Case cases[] = {
      {"3/2/5.png", true, 3, 2, 5},    {"0/0/0.png", true, 0, 0, 0},   {"3/2/5", false, 0, 0, 0},
      {"../x.png", false, 0, 0, 0},    {"3/-1/2.png", false, 0, 0, 0}, {"03/2/5.png", false, 0, 0, 0},
      {"3/2/5/6.png", false, 0, 0, 0}, {"31/0/0.png", false, 0, 0, 0}, {"1/1234567890/0.png", false, 0, 0, 0},
      {"1/+1/0.png", false, 0, 0, 0},  {"1//0.png", false, 0, 0, 0}};
  for (const Case& c : cases) {
    const std::optional<tile_name> tile = read_tile_name(c.name);
    // An assertion rather than an expectation, so a wrong result stops the test before the fields
    // are compared.
    ASSERT_EQ(tile.has_value(), c.read) << c.name;
    if (!tile) continue;
    EXPECT_EQ(tile->zoom, c.zoom);
    EXPECT_EQ(tile->column, c.column);
    EXPECT_EQ(tile->row, c.row);
  }
}

}  // namespace
