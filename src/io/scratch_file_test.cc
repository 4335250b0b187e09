/*
 * Runs scratch_file on the real file system, in a new directory where a leftover name would show,
 * and checks temporary_directory by changing the process's own environment. Failures are compared
 * as whole messages, system error text included.
 */
#include "io/scratch_file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// A directory that cannot be opened also counts as 0, so a caller must know that it exists before
// reading 0 as empty.
std::size_t entries(const std::string& directory) {
  std::size_t count = 0;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return 0;
  while (const dirent* entry = readdir(listing)) {
    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++count;
  }
  closedir(listing);
  return count;
}

// A directory of its own, removed (empty) at the end.
class empty_dir {
 public:
  empty_dir() {
    char name[] = "/tmp/q7est_scratch_XXXXXX";
    // mkdtemp writes the chosen name over the X's; when it fails, path_ stays empty and the
    // destructor removes nothing.
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~empty_dir() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  empty_dir(const empty_dir&) = delete;
  empty_dir& operator=(const empty_dir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ScratchFile, ItsBytesComeBackAndItLeavesNoName) {
  empty_dir dir;
  ASSERT_FALSE(dir.path().empty());
  scratch_file file;
  ASSERT_EQ(file.open(dir.path()), "");
  EXPECT_EQ(entries(dir.path()), 0u);
  EXPECT_EQ(file.write_at("abcdef", 6, 0), "");
  // Leaves a gap at offsets 6 to 9 and a length of 12, so the later read of 4 bytes at 11 gets one
  // byte, then none, and fails.
  EXPECT_EQ(file.write_at("XY", 2, 10), "");
  std::string back(4, '\0');
  EXPECT_EQ(file.read_at(back.data(), 4, 2), "");
  EXPECT_EQ(back, "cdef");
  EXPECT_EQ(file.read_at(back.data(), 2, 10), "");
  EXPECT_EQ(back.substr(0, 2), "XY");
  // Past its end: the file changed under the program.
  EXPECT_EQ(file.read_at(back.data(), 4, 11), "cannot read a temporary file in " + dir.path() + ": Input/output error");
  file.clear();
  // The file is still open but has length 0, so even its first byte is missing.
  EXPECT_EQ(file.read_at(back.data(), 1, 0), "cannot read a temporary file in " + dir.path() + ": Input/output error");
}

TEST(ScratchFile, ADirectoryThatIsNoneIsSaidWhy) {
  scratch_file file;
  EXPECT_EQ(file.open("/nonexistent/q7est"),
            "cannot make a temporary file in /nonexistent/q7est: No such file or directory");
  EXPECT_FALSE(file.is_open());
}

TEST(ScratchFile, TheDirectoryIsTmpdirOrTmp) {
  const char* const saved = getenv("TMPDIR");
  // A copy, since setenv and unsetenv may change what `saved` points to; afterwards `saved` is
  // only tested for null, which tells an unset variable from an empty one.
  const std::string kept = saved != nullptr ? saved : "";
  struct Case {
    const char* tmpdir;  // null: unset
    const char* want;
  };
  constexpr Case cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/var/scratch", "/var/scratch"}};
  for (const Case& c : cases) {
    if (c.tmpdir == nullptr) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", c.tmpdir, 1);
    }
    EXPECT_EQ(temporary_directory(), c.want);
  }
  if (saved != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
