#include "dialogue/characteristic_entry.h"

#include "console/formatted_write.h"
#include "console/free_input.h"
#include "dialogue/characteristics.h"

void enter_characteristics(int region) {
  for (const characteristic_question& question : questions_of(region)) {
    const auto& at = question.statements;
    const field_item prompt[] = {literal(question.prompt)};
    for (;;) {
      write_formatted(at.prompt, prompt);
      read_free_real(at.read, c1.*question.field);
      if (accept_characteristic(region, question, c1)) break;
      write_free(at.blank_before_message);
      write_free(at.message, question.range_message);
      write_free(at.blank_after_message);
    }
  }
}
