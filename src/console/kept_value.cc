#include "console/kept_value.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

kept_value::~kept_value() {
  if (file_ >= 0) ::close(file_);
}

void kept_value::append(std::string_view chars) {
  while (!chars.empty()) {
    if (held_.size() >= memory_limit_ && !file_failed_) spill();
    const std::size_t room = held_.size() < memory_limit_ ? memory_limit_ - held_.size() : 0;
    const std::size_t take = file_failed_ || chars.size() < room ? chars.size() : room;
    const std::size_t from = held_.size();
    held_.append(chars.substr(0, take));
    for (std::size_t i = from; i < held_.size(); ++i) {
      char& c = held_[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    chars.remove_prefix(take);
  }
}

// Moves the held bytes to the end of the temporary file, making it first.
void kept_value::spill() {
  if (file_ < 0) {
    // tmpfile() gives a file already unlinked; only its descriptor is kept,
    // written and read without the stream's buffering.
    std::FILE* stream = std::tmpfile();
    const int fd = stream != nullptr ? ::dup(fileno(stream)) : -1;
    if (stream != nullptr) std::fclose(stream);
    if (fd < 0) {
      file_failed_ = true;
      return;
    }
    file_ = fd;
  }
  std::size_t done = 0;
  while (done < held_.size()) {
    const ssize_t put = ::pwrite(file_, held_.data() + done, held_.size() - done, static_cast<off_t>(in_file_ + done));
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (!(put < 0 && errno == EINTR)) {
      break;
    }
  }
  in_file_ += done;
  held_.erase(0, done);
  // A full disk: what reached the file stays there, the rest in memory.
  if (!held_.empty()) file_failed_ = true;
}

void kept_value::put_pieces(piece_sink& sink) const {
  char block[1 << 16];
  std::size_t at = 0;
  while (at < in_file_) {
    const std::size_t want = in_file_ - at < sizeof block ? in_file_ - at : sizeof block;
    const ssize_t got = ::pread(file_, block, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    // A file that cannot be read back loses its part of the message; there
    // is nowhere to report that, the run already ends with the diagnostic.
    if (got <= 0) break;
    sink.put({block, static_cast<std::size_t>(got)});
    at += static_cast<std::size_t>(got);
  }
  sink.put(held_);
}

void kept_value::clear() {
  held_.clear();
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  in_file_ = 0;
  file_failed_ = false;
}
