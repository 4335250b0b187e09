#include "dialogue/report.h"

#include <cstring>
#include <string_view>

#include "console/formatted_write.h"

namespace {

constexpr std::string_view no_site_id = "<no site id given>";

// Characters of the identifier before its first blank; the substitute for a
// missing identifier counts whole, blanks and all.
std::size_t shown_length(const char (&siteid)[32]) {
  const std::string_view id(siteid, sizeof siteid);
  if (id.substr(0, no_site_id.size()) == no_site_id &&
      id.find_first_not_of(' ', no_site_id.size()) == std::string_view::npos) {
    return no_site_id.size();
  }
  const std::size_t blank = id.find(' ');
  return blank == std::string_view::npos ? id.size() : blank;
}

}  // namespace

void build_heading(const char (&siteid)[32], std::int32_t region, char (&heading)[80]) {
  constexpr std::string_view lead = " Estimate of low flows for ";
  constexpr std::string_view in_region = "in region ";
  char headwork[80];
  std::memcpy(headwork, lead.data(), lead.size());
  std::memcpy(headwork + lead.size(), siteid, sizeof siteid);
  // The column after a 32-character identifier; every other column is
  // written here or below (after a shorter one stands its first blank).
  headwork[lead.size() + sizeof siteid] = ' ';

  const std::size_t length = shown_length(siteid);
  // The region number as the field I2 writes it.
  char regtext[2];
  integer_field_text(region, 2, regtext);

  // From column 29 + L "in region ", from column 39 + L the region number;
  // column 28 + L keeps the blank after the identifier.
  std::memset(headwork + 28 + length, ' ', sizeof headwork - (28 + length));
  std::memcpy(headwork + 28 + length, in_region.data(), in_region.size());
  std::memcpy(headwork + 38 + length, regtext, sizeof regtext);

  const std::size_t k = (40 - length) / 2;
  std::memset(heading, ' ', k - 1);
  std::memcpy(heading + (k - 1), headwork, 81 - k);
}
