#pragma once
#include <string>
#include <sys/stat.h>

// The file that `-o FILE` names, written so that it only ever appears
// whole. A regular file (or one that does not exist yet) is written under a
// temporary name in the same directory, created anew (O_EXCL) with the
// permissions a newly created FILE would get (0666 less the umask), or those
// of the FILE it replaces; keep() makes it durable (fsync) and renames it
// over FILE. A run that fails, is interrupted or ends without keep() removes
// the temporary file, and an earlier FILE stays as it was. A symbolic link
// is followed: the file it points to is replaced, not the link.
//
// Anything else that exists under the name (a terminal, /dev/null, a FIFO)
// cannot be replaced and is written in place.
//   output_file out;  out.open("results.csv");  write to out.fd() ...
//   out.keep()  -> 0, and results.csv holds what was written
class output_file {
 public:
  output_file() = default;
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Creates the temporary file (or opens FILE itself); 0 or the errno of
  // the failure.
  int open(const std::string& path);
  int fd() const { return fd_; }
  // Where the file is being written: the temporary name, or FILE itself
  // when it is written in place. For a writer that needs a path (GDAL's).
  const std::string& written_path() const { return temporary_.empty() ? target_ : temporary_; }

  // What FILE is now, before it is replaced; false when it does not exist.
  // For the check that the input is not the output.
  bool existing(struct stat& status) const;

  // Syncs, closes and renames; 0 or the errno of the step that failed, after
  // which nothing is kept.
  int keep();
  // Closes and removes the temporary file.
  void discard();

 private:
  std::string target_;     // what is replaced: FILE, or where its link points
  std::string temporary_;  // empty when FILE is written in place
  int fd_ = -1;
  bool has_existing_ = false;
  struct stat existing_ {};
};
