#pragma once
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "cli/output_file.h"

// Where a command's results go: standard output, or the file of `-o FILE`
// (cli/output_file.h: FILE appears only whole). The batch and the basin
// command write through one, so that `-o`, its failures and the stop
// signals mean the same in both.
//   results_sink sink("-");            sink.to_file() -> false, sink.fd() -> 1
//   results_sink sink("results.csv");  sink.open() -> 0, write to sink.fd() ...
//                                      finish_unless_stopped(sink) -> 0, and results.csv holds it
class results_sink {
 public:
  // `path` as typed after -o: empty or "-" for standard output.
  explicit results_sink(std::string_view path) : path_(path) {}
  bool to_file() const { return !path_.empty() && path_ != "-"; }

  // What the output is before anything is written; false when it is a file
  // yet to be made.
  bool identity(struct stat& status) const;
  // Makes the file's temporary (nothing to do for standard output); 0 or
  // the errno of the failure.
  int open() { return to_file() ? file_.open(path_) : 0; }
  int fd() const { return to_file() ? file_.fd() : 1; }
  // The path being written, once open(): see output_file::written_path.
  const std::string& written_path() const { return file_.written_path(); }

  // The closing steps, each checked: the file kept, or standard output
  // closed; 0 or the errno of the failure.
  int finish();
  // The file not kept: an earlier FILE stays as it was.
  void discard() {
    if (to_file()) file_.discard();
  }

  // "results.csv: cannot open: "
  std::string cannot_open() const { return path_ + ": cannot open: "; }
  // "cannot write the results: " or "results.csv: cannot write: "
  std::string cannot_write() const {
    return to_file() ? path_ + ": cannot write: " : std::string("cannot write the results: ");
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  output_file file_;
};

// A first stop signal (cli/process_setup.h) ends the run by that signal,
// once the output is dealt with: a file is not kept. Returns when none came.
void end_if_stopped(results_sink& sink);

// The end of a run that went well: the file kept (or standard output
// closed), or the run ended by a stop signal that came first; not both, and
// no signal in between. 0 or the errno of the closing step that failed.
int finish_unless_stopped(results_sink& sink);
