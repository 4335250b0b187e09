#include "basin/file_checksum.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

TEST(FileChecksum, TheCrc32OfTheFilesBytes) {
  // The CRC-32 check value of "123456789" (the algorithm's published
  // check), an empty file's, short files', and a file read over several
  // chunks (the values of Python's zlib.crc32 and of gzip's trailer).
  struct Case {
    std::string bytes, crc;
  };
  const Case cases[] = {{"123456789", "cbf43926"},
                        {"", "00000000"},
                        {"a", "e8b7be43"},
                        {"hello", "3610a686"},
                        {std::string(200000, 'x') + "123456789", "466b3113"}};
  std::string directory = ::testing::TempDir() + "q7est-checksum-XXXXXX";
  ASSERT_NE(::mkdtemp(directory.data()), nullptr);
  const std::string path = directory + "/file.bin";
  for (const Case& c : cases) {
    {
      std::ofstream out(path, std::ios::binary);
      out << c.bytes;
    }
    EXPECT_EQ(file_crc32(path), c.crc) << c.bytes.size() << " bytes";
  }
  ::unlink(path.c_str());
  EXPECT_EQ(file_crc32(path), "");
  EXPECT_EQ(file_crc32(directory), "");
  ::rmdir(directory.c_str());
}

}  // namespace
