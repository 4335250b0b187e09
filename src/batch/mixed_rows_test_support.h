#pragma once
// A batch input that mixes every kind of row, for the tests that run the
// batch on one thread and on several and compare: rows of each region,
// region 2's slope 99, refused rows (a region that is none, a value out of
// range, a value that is not a number, a row with too few fields), a basin
// across regions (weighted), values that only --extrapolate estimates,
// region 1's zero flows, records with every field empty (skipped) and blank
// lines, quoted fields with the delimiter, doubled quotes and line ends
// inside, a double quote inside an unquoted field, and CR LF line ends.
#include <string>

namespace q7est_test {

inline const char* const mixed_header = "site_id,region,area,slope,precip,pct_region1,pct_region2,pct_region3,comment";

// The header and `rows` records after it, with `delimiter` between fields.
// Of every 14 records, 12 are rows (one of them has too few fields) and 2
// are no rows (a record of empty fields, counted as skipped, and a blank
// line).
inline std::string mixed_rows(long rows, char delimiter = ',') {
  std::string text;
  const auto add = [&](const std::string& record) {
    for (const char c : record) text += c == ',' ? delimiter : c;
  };
  add(mixed_header);
  text += '\n';
  for (long i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    const std::string tenths = std::to_string(i % 10);  // a varying decimal
    switch (i % 14) {
      case 0: add("R1-" + n + ",1,1" + n.substr(0, 2) + "." + tenths + ",10,56,,,,plain\n"); break;
      case 1: text += "\"Mill Creek" + std::string(1, delimiter) + " " + n + "\""; add(",2,100,1" + tenths + ",60,,,,\n"); break;
      case 2: add("R3-" + n + ",3,2" + tenths + "0,15,,,,,crlf\r\n"); break;
      case 3: add("N-" + n + ",2,1" + tenths + ",99,55,,,,not applicable\n"); break;
      case 4: add("X-" + n + ",4,100,10,,,,,no region\n"); break;
      case 5: add("E-" + n + ",3,9" + tenths + "0,10,,,,,extrapolated\n"); break;
      case 6: add("W-" + n + ",,250,10,56,60,,40,weighted\n"); break;
      case 7: add(",,,,,,,,\n"); break;
      case 8: text += "\n"; break;
      case 9: add("F-" + n + ",3,100\n"); break;
      case 10: text += "\"6\"\" culvert\nnorth " + n + "\""; add(",1,100,10,56,,,,\"two\nlines\"\n"); break;
      case 11: add("A-" + n + ",1,12a,10,56,,,,not a number\n"); break;
      case 12: add("Z-" + n + ",1,6." + tenths + ",4,52,,,,zero flow\n"); break;
      default: add("Q-" + n + ",3,100,10,,,,,6\"pipe\n"); break;
    }
  }
  return text;
}

}  // namespace q7est_test
