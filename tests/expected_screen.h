// Hand-written expectations shared by the end-to-end tests: what each record
// of the dialogue shows, and the diagnostics' exact lines.
//
// A record's column 1 is its carriage control and is never shown, so every
// string here is columns 2 onwards of the record the program writes.
#ifndef Q7EST_TESTS_EXPECTED_SCREEN_H_
#define Q7EST_TESTS_EXPECTED_SCREEN_H_

#include <string>
#include <vector>

namespace q7est_test {

inline const std::string kCrLf = "\r\n";

// The shown part of an 80-column banner record with `text` from record
// column `column`: it stands at screen column `column - 1`, and the blanks
// after it run to the record's 80th column, so 79 characters in all.
//   banner_shown(40, "By") -> 38 blanks, "By", 39 blanks
inline std::string banner_shown(int column, const std::string& text) {
  std::string shown(static_cast<size_t>(column - 2), ' ');
  shown += text;
  shown.resize(79, ' ');
  return shown;
}

// Prompts and messages: their first character is the record's column 1.
inline const std::string kSitePrompt = " Enter site id, if any (q or Q to quit)";
inline const std::string kRegionPrompt =
    " Enter region number from figure #3 (1,2,3, or 99 to quit)";
inline const std::string kInvalidRegion = "Invalid region: Please enter 1, 2, or 3.";
inline const std::string kAnotherSite =
    "Do you have another site? Enter (<y> = yes) or (<cr> = quit)";
inline const std::string kImproperResponse = "Improper response.";

// Records 20 to 34: the banner and the site prompt, one string per record.
// The empty records after banner1..4 and banner6 come from the new-record
// items of those statements. On a redirected standard output the very
// first record of the run, a single blank, is written as it is; later
// banners start after an owed line end and show that record empty.
inline std::vector<std::string> banner_records(bool first_of_run) {
  return {
      first_of_run ? " " : "", "", "",  // 20, 21, 22
      banner_shown(25, "Regionalized Regression Analysis"), "",  // 23
      banner_shown(14, "of Low-Flow Characteristics on Selected Carrowmey Streams"), "",
      banner_shown(40, "By"), "",                                // 25
      banner_shown(25, "Carrowmey Low-Flow Study Team"), "",     // 26
      "", "",                                                    // 27, 28
      banner_shown(14, "(This program computes estimates of the 7-day 2-year and"),
      banner_shown(14, "7-day 10-year flow values at ungaged sites in Carrowmey.)"), "", "",
      "", "", "",                                                // 31, 32, 33
      kSitePrompt,                                               // 34
  };
}

inline std::string joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) bytes += kCrLf;
    bytes += records[i];
  }
  return bytes;
}

// Standard error of a diagnostic: its lines, then the location line.
inline std::string diagnostic(const std::vector<std::string>& lines, int statement) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + kCrLf;
  bytes += " Error occurs at or near line " + std::to_string(statement) +
           " of _MAIN__   " + kCrLf;
  return bytes;
}

inline std::string endfile_at(int statement) {
  return diagnostic({"An endfile record was detected in a READ statement (unit= 5)."},
                    statement);
}

// Diagnostic 173 at the region read: `bad` at 0-based `position` of `line`.
inline std::string bad_character(char bad, int position, const std::string& line) {
  return diagnostic({std::string("Invalid decimal character ") + bad +
                         " was detected (unit= 5).",
                     "(the relative position causing an error in a record = " +
                         std::to_string(position) + " )",
                     line, std::string(static_cast<size_t>(position), ' ') + "?"},
                    47);
}

inline const std::string kFwriteFailedAt20 =
    diagnostic({"An I/O error was detected (C library=fwrite, unit= 6)."}, 20);

}  // namespace q7est_test

#endif  // Q7EST_TESTS_EXPECTED_SCREEN_H_
