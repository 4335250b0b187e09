#include "console/report_text.h"

#include <string_view>

#include "console/fixed_field.h"
#include "numbers/number_format.h"

std::string report_text(float flow) {
  char field[15];
  fixed_field_text(flow, sizeof field, 1, field);
  std::string_view text(field, sizeof field);
  text.remove_prefix(text.find_first_not_of(' '));
  // "0.0" for a flow that is there would read as none; "-0.0" is never written.
  if (text == "0.0" && flow != 0.0f) return number_text(static_cast<double>(flow), figures_format(3));
  return std::string(text);
}
