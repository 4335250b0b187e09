/*
 * Gives a test a fresh directory under /tmp that lasts as long as the object: the constructor
 * creates it, the helpers resolve names against its path, and the destructor deletes the whole
 * tree.
 */
#pragma once
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace q7est_test {

// A directory of its own for each test, removed with what is in it.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/q7est_test_XXXXXX";
    // mkdtemp replaces the X's in place, so the template must be a writable array and is copied to
    // path_ only afterwards.
    if (mkdtemp(name) == nullptr) std::abort();
    path_ = name;
  }
  ~Scratch() {
    const std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) std::perror("rm");
  }
  // A copy would share path_, and whichever object died first would delete the other's directory.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so a program started next sees the
    // bytes; earlier content is replaced.
    std::ofstream(at(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream file(at(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }
  bool exists(const std::string& name) const {
    struct stat status {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return lstat(at(name).c_str(), &status) == 0;
  }
  // Every name in the directory, hidden ones included.
  std::set<std::string> names() const {
    std::set<std::string> found;
    DIR* dir = opendir(path_.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") found.insert(name);
    }
    closedir(dir);
    return found;
  }

 private:
  std::string path_;
};

}  // namespace q7est_test
