/*
 * Checks the order of the bytes, the moves between memory and file, and the error text. One test
 * walks a four-byte limit step by step, one compares random adds and takes with a plain string,
 * and one names a directory that does not exist. They take through a helper that makes a single
 * call and cuts its string to the count returned.
 */
#include "serve/body_store.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string take_all(body_store& store, std::size_t most) {
  std::string taken(most, '\0');
  std::string why;
  const long count = store.take(taken.data(), most, why);
  EXPECT_GE(count, 0) << why;
  taken.resize(static_cast<std::size_t>(std::max(count, 0L)));
  return taken;
}

TEST(BodyStore, PastItsMemoryTheBytesWaitInAFileInTheirOrder) {
  body_store store(4, temporary_directory());
  EXPECT_EQ(store.add("abc", 3), "");
  EXPECT_EQ(store.in_file(), 0u);
  EXPECT_EQ(store.add("defg", 4), "");
  EXPECT_EQ(store.held(), 7u);
  EXPECT_EQ(store.in_file(), 4u);
  // Five asked for, three given: a take stops where the memory's bytes end.
  EXPECT_EQ(take_all(store, 5), "abc");
  // Room in memory again, but the file's bytes come first.
  EXPECT_EQ(store.add("h", 1), "");
  EXPECT_EQ(store.in_file(), 5u);
  EXPECT_EQ(take_all(store, 9), "defgh");
  EXPECT_EQ(store.held(), 0u);
  EXPECT_EQ(take_all(store, 9), "");
  // The file emptied: memory first again.
  EXPECT_EQ(store.add("ij", 2), "");
  EXPECT_EQ(store.in_file(), 0u);
  EXPECT_EQ(take_all(store, 9), "ij");
}

TEST(BodyStore, BytesComeOutAsTheyWentInWhateverThePiecesAndTheLimit) {
  // Pieces added and taken in random sizes (twice as many added), against
  // a plain string; what is held grows to some 1.6 MB.
  std::mt19937 random(29);
  struct Case {
    std::size_t limit;
    bool file;  // whether some bytes must wait in the file
  };
  // A limit of 300000 lets the ring grow past its first 262144 bytes; 2000 pieces of at most 4999
  // bytes stay under 64 MiB, so the last case never needs the file.
  constexpr Case cases[] = {{1, true}, {100, true}, {300000, true}, {std::size_t{64} << 20, false}};
  for (const auto [limit, file] : cases) {
    SCOPED_TRACE(limit);
    body_store store(limit, temporary_directory());
    std::string given;
    std::string taken;
    bool used_file = false;
    for (int step = 0; step < 2000; ++step) {
      if (random() % 3 != 0) {
        std::string piece(random() % 5000, '\0');
        for (char& c : piece) c = static_cast<char>('a' + random() % 26);
        ASSERT_EQ(store.add(piece.data(), piece.size()), "");
        given += piece;
      } else {
        taken += take_all(store, random() % 7000);
      }
      used_file = used_file || store.in_file() > 0;
      ASSERT_EQ(store.held(), given.size() - taken.size());
    }
    while (store.held() > 0) taken += take_all(store, 4096);
    // Compared as a bool, so that a failure does not print megabytes of text.
    EXPECT_TRUE(taken == given);
    EXPECT_EQ(used_file, file);
  }
}

TEST(BodyStore, AFileThatCannotBeMadeIsSaidWhy) {
  body_store store(2, "/nonexistent/q7est");
  EXPECT_EQ(store.add("ab", 2), "");
  EXPECT_EQ(store.add("c", 1), "cannot make a temporary file in /nonexistent/q7est: No such file or directory");
  // The failed add kept nothing of its piece, and the two bytes in memory can still be taken.
  EXPECT_EQ(store.held(), 2u);
  EXPECT_EQ(take_all(store, 9), "ab");
}

}  // namespace
