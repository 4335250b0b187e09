/*
 * Builds the whole table in one string, a CSV row or a JSON object for each characteristic of
 * regions 1 to 3. Names and units go in as they are, with no quoting or escaping, so they must
 * hold no comma, quote or backslash.
 */
#include "cli/ranges_command.h"

#include <string_view>

#include "numbers/number_text.h"
#include "models/characteristics.h"

std::string ranges_text(batch_format format) {
  const bool csv = format == batch_format::csv;
  std::string text;
  if (csv) text = "region,characteristic,unit,lowest,highest,not_applicable\n";
  for (const region_id region : {region_id::one, region_id::two, region_id::three}) {
    for (const characteristic which : characteristics_of(region)) {
      const characteristic_words words = words_of(which);
      const applicable_range range = range_of(region, which);
      // Found by judging the marker value itself, so the column follows the core's own rule:
      // region 2's slope shows 99, region 3's an empty CSV field or a JSON null.
      const bool has_not_applicable = judge(region, which, slope_not_applicable) == value_verdict::not_applicable;
      // One character holds the number only while regions stay below 10.
      const char region_digit = static_cast<char>('0' + number_of(region));
      if (csv) {
        text += region_digit;
        text += ',';
        text += words.name;
        text += ',';
        text += words.unit;
        text += ',';
        append_shortest(text, range.lower);
        text += ',';
        append_shortest(text, range.upper);
        text += ',';
        if (has_not_applicable) append_shortest(text, slope_not_applicable);
        text += '\n';
        continue;
      }
      text += "{\"region\":";
      text += region_digit;
      text += ",\"characteristic\":\"";
      text += words.name;
      text += "\",\"unit\":\"";
      text += words.unit;
      text += "\",\"lowest\":";
      append_shortest(text, range.lower);
      text += ",\"highest\":";
      append_shortest(text, range.upper);
      text += ",\"not_applicable\":";
      if (has_not_applicable) {
        append_shortest(text, slope_not_applicable);
      } else {
        text += "null";
      }
      text += "}\n";
    }
  }
  return text;
}
