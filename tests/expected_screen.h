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
inline const std::string kRegionPrompt = " Enter region number from figure #3 (1,2,3, or 99 to quit)";
inline const std::string kInvalidRegion = "Invalid region: Please enter 1, 2, or 3.";
inline const std::string kAnotherSite = "Do you have another site? Enter (<y> = yes) or (<cr> = quit)";
inline const std::string kImproperResponse = "Improper response.";

// Records 20 to 34: the banner and the site prompt, one string per record.
// The empty records after banner1..4 and banner6 come from the new-record
// items of those statements. On a redirected standard output the very
// first record of the run, a single blank, is written as it is; later
// banners start after an owed line end and show that record empty.
inline std::vector<std::string> banner_records(bool first_of_run) {
  return {
      first_of_run ? " " : "",
      "",
      "",  // 20, 21, 22
      banner_shown(25, "Regionalized Regression Analysis"),
      "",  // 23
      banner_shown(14, "of Low-Flow Characteristics on Selected Carrowmey Streams"),
      "",
      banner_shown(40, "By"),
      "",  // 25
      banner_shown(25, "Carrowmey Low-Flow Study Team"),
      "",  // 26
      "",
      "",  // 27, 28
      banner_shown(14, "(This program computes estimates of the 7-day 2-year and"),
      banner_shown(14, "7-day 10-year flow values at ungaged sites in Carrowmey.)"),
      "",
      "",
      "",
      "",
      "",           // 31, 32, 33
      kSitePrompt,  // 34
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
  bytes += " Error occurs at or near line " + std::to_string(statement) + " of _MAIN__   " + kCrLf;
  return bytes;
}

inline std::string endfile_at(int statement) {
  return diagnostic({"An endfile record was detected in a READ statement (unit= 5)."}, statement);
}

// Diagnostic 173 at the region read: `bad` at 0-based `position` of `line`.
inline std::string bad_character(char bad, int position, const std::string& line) {
  return diagnostic({std::string("Invalid decimal character ") + bad + " was detected (unit= 5).",
                     "(the relative position causing an error in a record = " + std::to_string(position) + " )", line,
                     std::string(static_cast<size_t>(position), ' ') + "?"},
                    47);
}

inline const std::string kFwriteFailedAt20 = diagnostic({"An I/O error was detected (C library=fwrite, unit= 6)."}, 20);

// The characteristic prompts (formatted records, so their first blank is the
// hidden column 1) and the range messages (free-form records, so every blank
// of the text shows).
inline const std::string kAreaPrompt = " Enter drainage area, in square miles";
inline const std::string kSlopePrompt = " Enter slope, in feet per mile";
inline const std::string kSlopeOr99Prompt = " Enter slope, in feet per mile or (\"99\" if not applicable)";
inline const std::string kPrecipPrompt = " Enter precipitation index, in inches";
inline const std::string kOutOfRangeTwoBlanks =
    "  Value out of range: Check applicable ranges in table 3, p.16 of the report.";
inline const std::string kOutOfRangeOneBlank =
    " Value out of range: Check applicable ranges in table 3, p.16 of the report.";

// One characteristic as the entry asks for it.
struct Asked {
  std::string prompt;
  std::string refusal;  // the range message of this characteristic
  int read;             // statement number of its read
};

// The characteristics of region 1, 2 or 3, in the order they are asked for.
// Slopes are refused with the one-blank message, the others with two blanks.
inline std::vector<Asked> asked_in_region(int region) {
  switch (region) {
    case 1:
      return {{kAreaPrompt, kOutOfRangeTwoBlanks, 137},
              {kSlopePrompt, kOutOfRangeOneBlank, 149},
              {kPrecipPrompt, kOutOfRangeTwoBlanks, 160}};
    case 2:
      return {{kAreaPrompt, kOutOfRangeTwoBlanks, 70},
              {kSlopeOr99Prompt, kOutOfRangeOneBlank, 83},
              {kPrecipPrompt, kOutOfRangeTwoBlanks, 98}};
    case 3: return {{kAreaPrompt, kOutOfRangeTwoBlanks, 112}, {kSlopePrompt, kOutOfRangeOneBlank, 124}};
  }
  return {};
}

// What a refused answer shows: an empty line, the message, an empty line,
// and the same prompt again.
inline std::vector<std::string> refused(const Asked& asked) { return {"", asked.refusal, "", asked.prompt}; }

// A fixed-point field of width 15 whose digits are `text`, right-aligned.
//   field15("9.2") -> 12 blanks, "9.2"
inline std::string field15(const std::string& text) { return std::string(15 - text.size(), ' ') + text; }

// The three field texts of one report row: estimate, lower, upper limit.
struct RowTexts {
  std::string estimate, lower, upper;
};

// A report row: a blank column 1 (hidden), the label from column 2, and the
// fields from column 9, so a 6-character label is followed by one blank.
inline std::string row_shown(const std::string& label, const RowTexts& row) {
  std::string shown = label;
  shown.resize(7, ' ');
  return shown + field15(row.estimate) + field15(row.lower) + field15(row.upper);
}

// The shown heading of the report for an identifier of which `shown_id` is
// the part before its first blank (L characters), in region `region`. The
// record holds k - 1 blanks, k = (40 - L) / 2, then " Estimate of low
// flows for ..."; column 1 is hidden, so "Estimate" shows after k - 1 blanks.
//   heading_shown("KL-7", 3) -> 17 blanks, "Estimate of low flows for KL-7 in region  3", blanks
inline std::string heading_shown(const std::string& shown_id, int region) {
  const int k = (40 - static_cast<int>(shown_id.size())) / 2;
  std::string shown = std::string(static_cast<size_t>(k - 1), ' ') + "Estimate of low flows for " + shown_id +
                      " in region  " + std::to_string(region);
  shown.resize(79, ' ');
  return shown;
}

// Statements 173 to 214: the empty line before the region routine, then the
// report. The table head's texts stand at record columns 2, 20 and 35.
inline std::vector<std::string> report_records(const std::string& heading, const RowTexts& q72, const RowTexts& q710) {
  return {
      "",  // 173
      "",
      "",  // 181, 182
      banner_shown(25, "Regionalized Regression Analysis"),
      "",  // 183
      banner_shown(14, "of Low-Flow Characteristics on Selected Carrowmey Streams"),
      "",
      banner_shown(40, "By"),
      "",  // 185
      banner_shown(25, "Carrowmey Low-Flow Study Team"),
      "",  // 186
      "",
      "",  // 187, 188
      heading,
      "",
      "",                                                                                                         // 207
      "",                                                                                                         // 208
      "Flow Char." + std::string(8, ' ') + "Estimated" + std::string(6, ' ') + "90 Percent Prediction Interval",  // 212
      std::string(18, ' ') + "Value" + std::string(10, ' ') + "Lower limit   Upper limit",
      "",
      row_shown("Q(7,2)", q72),    // 213
      row_shown("Q(7,10)", q710),  // 214
  };
}

// Statement 222: three empty lines and the another-site question.
inline std::vector<std::string> another_site_records() { return {"", "", "", kAnotherSite}; }

}  // namespace q7est_test

#endif  // Q7EST_TESTS_EXPECTED_SCREEN_H_
