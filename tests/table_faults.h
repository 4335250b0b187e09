// The faults of tests/table_faults.json, which every reader of a table must
// word the same way: each case's file for a reader ("batch", "record",
// "sites", "points") and the message expected on line 1.
#pragma once

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace q7est_test {

struct TableFault {
  std::string what;
  std::map<std::string, std::string> files;     // by reader, as bytes
  std::map<std::string, std::string> messages;  // by reader
  long max_line = 0;                            // 0: no --max-line
};

// `text` (ASCII) as UTF-16LE with its byte order mark.
inline std::string utf16le(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

inline std::vector<TableFault> table_faults() {
  std::ifstream file(std::string(Q7EST_SOURCE_DIR) + "/tests/table_faults.json");
  std::stringstream text;
  text << file.rdbuf();
  const nlohmann::json all = nlohmann::json::parse(text.str());
  std::vector<TableFault> faults;
  for (const nlohmann::json& c : all.at("faults")) {
    TableFault fault;
    fault.what = c.at("what");
    const bool utf16 = c.value("utf16", false);
    for (const auto& [reader, bytes] : c.at("files").items()) {
      fault.files[reader] = utf16 ? utf16le(bytes.get<std::string>()) : bytes.get<std::string>();
      fault.messages[reader] = c.contains("message") ? c.at("message") : c.at("messages").at(reader);
    }
    fault.max_line = c.value("max_line", 0L);
    faults.push_back(std::move(fault));
  }
  return faults;
}

}  // namespace q7est_test
