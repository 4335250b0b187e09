#pragma once
#include <array>
#include <cstddef>

// Statement numbers of the dialogue's reads and writes. A diagnostic's
// location line names the statement whose read or write raised it.
namespace statement {

inline constexpr int banner_first = 20;  // the banner's 14 writes are 20 to 33, in order
inline constexpr int banner_count = 14;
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
inline constexpr int report_first_count = 8;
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

inline constexpr entry_statements region1_area = {135, 137, 139, 140, 143};
inline constexpr entry_statements region1_slope = {147, 149, 151, 152, 155};
inline constexpr entry_statements region1_precip = {158, 160, 162, 163, 166};
inline constexpr entry_statements region2_area = {68, 70, 72, 73, 76};
inline constexpr entry_statements region2_slope = {81, 83, 89, 90, 93};
inline constexpr entry_statements region2_precip = {96, 98, 100, 101, 104};
inline constexpr entry_statements region3_area = {110, 112, 114, 115, 118};
inline constexpr entry_statements region3_slope = {122, 124, 126, 127, 130};

// The same by region (rows: 1, 2, 3) and characteristic (area, slope,
// precip); region 3 asks for no precipitation index.
inline constexpr entry_statements entry_of[3][3] = {{region1_area, region1_slope, region1_precip},
                                                    {region2_area, region2_slope, region2_precip},
                                                    {region3_area, region3_slope, {}}};

inline constexpr entry_statements entries[] = {region1_area,  region1_slope,  region1_precip, region2_area,
                                               region2_slope, region2_precip, region3_area,   region3_slope};

}  // namespace statement
