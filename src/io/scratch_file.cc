#include "io/scratch_file.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string failure(const char* what, const std::string& directory, int error) {
  return std::string("cannot ") + what + " a temporary file in " + directory + ": " + std::strerror(error);
}

// A file of mkstemp's in `directory`, its name removed at once; -1, errno
// set, when it cannot be made.
int named_then_removed(const std::string& directory) {
  std::string pattern = directory + "/q7est-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.data());
  return fd;
}

}  // namespace

scratch_file::~scratch_file() {
  if (fd_ >= 0) ::close(fd_);
}

std::string scratch_file::open(const std::string& directory) {
  directory_ = directory;
  fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // A file system without unnamed files says so in one of these ways.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) fd_ = named_then_removed(directory);
  return fd_ < 0 ? failure("make", directory, errno) : std::string();
}

std::string scratch_file::write_at(const char* from, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t done = ::pwrite(fd_, from, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    // A write of no bytes at all is a full file system that says nothing.
    if (done <= 0) return failure("write", directory_, done < 0 ? errno : ENOSPC);
    from += done;
    count -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return {};
}

std::string scratch_file::read_at(char* into, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t done = ::pread(fd_, into, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    // Short of what was written: the file changed under the program.
    if (done <= 0) return failure("read", directory_, done < 0 ? errno : EIO);
    into += done;
    count -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return {};
}

void scratch_file::clear() {
  // Only room is given back: a failure leaves the file as long as it was.
  if (fd_ >= 0) static_cast<void>(::ftruncate(fd_, 0));
}

std::string temporary_directory() {
  const char* const given = std::getenv("TMPDIR");
  return given != nullptr && *given != '\0' ? std::string(given) : std::string("/tmp");
}
