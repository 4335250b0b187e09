/*
 * Checks, through a device in memory, that bytes arrive whole and in order in few writes, and that
 * a failure lasts.
 */
#include "table/output_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "io/memory_devices.h"

namespace {

TEST(OutputBuffer, WritesInLargePiecesAndInOrder) {
  memory_output device;
  {
    output_buffer out(device, 64);
    // Six pieces fill 60 of 64 bytes and the seventh flushes them: 19 device calls by the end.
    for (int i = 0; i < 100; ++i) out.append("0123456789");
    out.append(std::string(200, 'y'));  // longer than the whole buffer
    out.push('z');
    ASSERT_TRUE(out.flush());
  }
  EXPECT_EQ(device.bytes, [] {
    std::string want;
    for (int i = 0; i < 100; ++i) want += "0123456789";
    return want + std::string(200, 'y') + "z";
  }());
  EXPECT_LT(device.writes, 40u);
}

TEST(OutputBuffer, AFailedWriteSticks) {
  memory_output device(100);
  output_buffer out(device, 64);
  // The 7th, 13th and 19th appends flush, so failed() turns true without an explicit flush().
  for (int i = 0; i < 20; ++i) out.append("0123456789");
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(out.flush());
  const std::size_t writes = device.writes;
  out.append(std::string(500, 'x'));
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(device.writes, writes);  // nothing more is tried
}

}  // namespace
