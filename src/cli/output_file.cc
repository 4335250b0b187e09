#include "cli/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "cli/process_setup.h"

namespace {

// Six letters or digits from 36 bits of randomness (or, without any, from
// the process id and a counter: O_EXCL keeps every name safe either way).
std::string random_suffix(unsigned attempt) {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    bits = static_cast<std::uint64_t>(::getpid()) * 2654435761u + attempt * 40503u;
  }
  constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(6, 'x');
  for (char& c : suffix) {
    c = letters[bits % 36];
    bits /= 36;
  }
  return suffix;
}

// The directory part with its slash ("" for a bare name) and the name part.
void split_path(const std::string& path, std::string& directory, std::string& name) {
  const std::size_t slash = path.rfind('/');
  directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

output_file::~output_file() { discard(); }

bool output_file::existing(struct stat& status) const {
  if (!has_existing_) return false;
  status = existing_;
  return true;
}

int output_file::open(const std::string& path) {
  target_ = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // A dangling link is replaced itself, as if FILE did not exist.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) target_ = resolved;
  }
  has_existing_ = ::stat(target_.c_str(), &existing_) == 0;
  if (has_existing_ && !S_ISREG(existing_.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ < 0 ? errno : 0;
  }

  std::string directory, name;
  split_path(target_, directory, name);
  // A hidden name, within the longest a directory entry may be.
  if (name.size() > 200) name.resize(200);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = directory + "." + name + "." + random_suffix(attempt);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    fd_ = fd;
    temporary_ = std::move(candidate);
    remove_on_sudden_end(temporary_.c_str());
    if (has_existing_) ::fchmod(fd_, existing_.st_mode & 0777);
    return 0;
  }
  return EEXIST;
}

int output_file::keep() {
  int error = 0;
  // fsync first: after a crash the file is either the earlier one or the
  // whole new one, never an empty or partial file under its name. A file
  // system that cannot sync (EINVAL) has nothing more to make durable.
  if (!temporary_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) error = errno;
  // A close interrupted by a signal has closed the descriptor all the same.
  if (::close(fd_) != 0 && errno != EINTR && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    discard();
    return error;
  }
  remove_on_sudden_end(nullptr);
  temporary_.clear();
  return 0;
}

void output_file::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    remove_on_sudden_end(nullptr);
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}
