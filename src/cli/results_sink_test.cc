#include "cli/results_sink.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cli/process_setup.h"

namespace {

// A directory of its own for each test, removed with what it holds.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/q7est_sink_XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    path_ = name;
  }
  ~Folder() {
    for (const std::string& name : names()) ::unlink(at(name).c_str());
    ::rmdir(path_.c_str());
  }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const { std::ofstream(at(name)) << bytes; }
  std::string read(const std::string& name) const {
    std::ifstream file(at(name));
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    DIR* dir = ::opendir(path_.c_str());
    while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") found.insert(name);
    }
    if (dir != nullptr) ::closedir(dir);
    return found;
  }

 private:
  std::string path_;
};

void put(const results_sink& sink, const std::string& bytes) {
  ASSERT_EQ(::write(sink.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(ResultsSink, StandardOutputOrTheFileOfDashO) {
  struct Case {
    const char* path;
    bool to_file;
    const char* cannot_write;
  };
  const Case cases[] = {
      {"", false, "cannot write the results: "},
      {"-", false, "cannot write the results: "},
      {"out.csv", true, "out.csv: cannot write: "},
      {"dir/out.csv", true, "dir/out.csv: cannot write: "},
  };
  for (const Case& c : cases) {
    const results_sink sink(c.path);
    EXPECT_EQ(sink.to_file(), c.to_file) << c.path;
    EXPECT_EQ(sink.cannot_write(), c.cannot_write);
    if (!c.to_file) {
      EXPECT_EQ(sink.fd(), 1);
    }
  }
  EXPECT_EQ(results_sink("out.csv").cannot_open(), "out.csv: cannot open: ");
}

// Kept whole at the end, or not at all: an earlier file stays until then,
// and no temporary file is left either way.
TEST(ResultsSink, TheFileAppearsOnlyWhenKept) {
  for (const bool kept : {true, false}) {
    Folder folder;
    folder.write("out.csv", "earlier\n");
    results_sink sink(folder.at("out.csv"));
    ASSERT_EQ(sink.open(), 0);
    put(sink, "site_id\nA\n");
    EXPECT_EQ(folder.read("out.csv"), "earlier\n");
    EXPECT_EQ(folder.names().size(), 2u);  // and the temporary file
    if (kept) {
      EXPECT_EQ(finish_unless_stopped(sink), 0);
    } else {
      sink.discard();
    }
    EXPECT_EQ(folder.read("out.csv"), kept ? "site_id\nA\n" : "earlier\n");
    EXPECT_EQ(folder.names(), std::set<std::string>{"out.csv"});
  }
  Folder folder;
  results_sink nowhere(folder.at("none/out.csv"));
  EXPECT_EQ(nowhere.open(), ENOENT);
}

// A stop signal that came before the end wins over keeping the file: the
// process ends by it, and the earlier file is as it was.
TEST(ResultsSink, AStopSignalBeforeTheEndKeepsNothing) {
  Folder folder;
  folder.write("out.csv", "earlier\n");
  EXPECT_EXIT(
      {
        catch_stop_signals();
        std::raise(SIGTERM);
        results_sink sink(folder.at("out.csv"));
        if (sink.open() != 0) std::_Exit(3);
        put(sink, "site_id\nA\n");
        finish_unless_stopped(sink);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(folder.read("out.csv"), "earlier\n");
  EXPECT_EQ(folder.names(), std::set<std::string>{"out.csv"});
}

}  // namespace
