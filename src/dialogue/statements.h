#pragma once

// Statement numbers of the dialogue's reads and writes. A diagnostic's
// location line names the statement whose read or write raised it.
namespace statement {

inline constexpr int banner_first = 20;  // the banner's 14 writes are 20 to 33, in order
inline constexpr int site_prompt = 34;
inline constexpr int site_read = 36;
inline constexpr int region_prompt = 44;
inline constexpr int region_read = 47;
inline constexpr int invalid_region_blank1 = 53;
inline constexpr int invalid_region_blank2 = 54;
inline constexpr int invalid_region_message = 55;
inline constexpr int invalid_region_blank3 = 56;
inline constexpr int before_estimate = 173;
inline constexpr int report_first = 181;  // 2 empty lines, banner1 to banner4, 2 empty lines: 181 to 188
inline constexpr int report_heading = 207;
inline constexpr int report_after_heading = 208;
inline constexpr int report_table_head = 212;
inline constexpr int report_row_q72 = 213;
inline constexpr int report_row_q710 = 214;
inline constexpr int report_warning = 216;
inline constexpr int another_prompt = 222;
inline constexpr int another_read = 224;
inline constexpr int improper_response = 233;

// The writes and the read of asking for one characteristic.
struct entry_statements {
  int prompt;
  int read;
  int blank_before_message;
  int message;
  int blank_after_message;
};

}  // namespace statement
