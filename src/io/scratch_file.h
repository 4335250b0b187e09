#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// An unnamed file for bytes that do not fit in memory, read back once. It
// has no name from the moment it is made (O_TMPFILE; where the file system
// has no unnamed files, a name of mkstemp's removed at once), so nothing is
// left behind when it is closed, however the process ends.
//
//   scratch_file file;
//   file.open("/tmp")                   -> ""   (why it cannot, otherwise)
//   file.write_at("abcdef", 6, 0)       -> ""
//   file.read_at(into, 3, 2)            -> "", into "cde"
//   file.clear();                       // its length back to 0, its room given back
//   scratch_file{}.open("/nowhere")     -> "cannot make a temporary file in /nowhere: No such file or directory"
class scratch_file {
 public:
  scratch_file() = default;
  ~scratch_file();
  scratch_file(const scratch_file&) = delete;
  scratch_file& operator=(const scratch_file&) = delete;

  // Makes the file in `directory`; why it cannot, or empty.
  std::string open(const std::string& directory);
  bool is_open() const { return fd_ >= 0; }
  // All `count` bytes at `offset`; why they cannot be, or empty
  // ("cannot write a temporary file in /tmp: No space left on device").
  std::string write_at(const char* from, std::size_t count, std::uint64_t offset);
  std::string read_at(char* into, std::size_t count, std::uint64_t offset);
  void clear();

 private:
  int fd_ = -1;
  std::string directory_;
};

// The directory for temporary files: $TMPDIR when set and not empty, else /tmp.
std::string temporary_directory();
