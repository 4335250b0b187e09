#include "console/compiled_writes.h"

#include <cstring>

#include "console/fixed_field.h"
#include "console/formatted_write.h"

namespace {

// Fills the holes of `image`, copied to `to` (a number hole holds blanks). False when a text does not fit
// its hole: then the run is written record by record instead.
bool fill_holes(const run_image_view& image, field_values values, char* to) {
  for (std::size_t h = 0; h < image.hole_count; ++h) {
    const run_hole& hole = image.holes[h];
    const field_value& value = values[hole.value];
    char* at = to + hole.offset;
    switch (hole.kind) {
      case item_kind::fixed_field: fixed_field_text_over_blanks(value.real, hole.width, hole.decimals, at); break;
      case item_kind::integer_field: integer_field_text(value.integer, hole.width, at); break;
      default:
        if (value.text.size() != hole.length || (hole.skip > 0 && value.text[0] != hole.control)) return false;
        std::memcpy(at, value.text.data() + hole.skip, hole.length - hole.skip);
        break;
    }
  }
  return true;
}

// The statements of `run` one at a time.
void write_run_records(console_state& console, const compiled_run& run, field_values values) {
  std::size_t next_hole = 0;
  for (const write_step& step : run.steps) {
    field_value given[most_step_values];
    for (std::size_t i = 0; i < step.values.size(); ++i) {
      const step_value& value = step.values[i];
      if (value.what == step_value::kind::text) {
        given[i] = value.text;
      } else {
        given[i] = next_hole < values.size() ? values[next_hole] : field_value{};
        ++next_hole;
      }
    }
    write_formatted(console, step.statement, step.layout, {given, step.values.size()});
  }
}

}  // namespace

void write_run(console_state& console, const compiled_run& run, field_values values) {
  writer_state& writer = console.writer;
  const run_image_view& image = run.image[writer.line_end_owed ? 1 : 0];
  // The run fits the buffer and the span table as a whole, so writing it
  // record by record would hand nothing on before its last byte either.
  if (!writer.copies_runs || writer.output_failed || values.size() != run.hole_count ||
      image.length > writer_state::buffer_size - writer.pending_used ||
      writer.span_count + image.span_count >= writer_state::max_spans) {
    write_run_records(console, run, values);
    return;
  }
  char* to = writer.pending + writer.pending_used;
  std::memcpy(to, image.bytes, image.length);
  if (!fill_holes(image, values, to)) {
    write_run_records(console, run, values);
    return;
  }
  // The run's spans go in as one entry, counted as the spans they are, the
  // first merged with the span before it when both are of one statement.
  const std::size_t base = writer.pending_used;
  writer.pending_used += image.length;
  if (image.span_count == 1) {
    writer.add_span(image.spans[0].statement);
  } else if (image.span_count > 1) {
    const bool merged =
        writer.span_count > 0 && writer.entries[writer.entry_count - 1].statement == image.spans[0].statement;
    writer.entries[writer.entry_count++] = {image.spans, base, image.span_count, writer.pending_used,
                                            image.spans[image.span_count - 1].statement};
    writer.span_count += image.span_count - (merged ? 1 : 0);
  }
  writer.line_end_owed = image.line_end_owed;
  writer.last_statement = run.steps.back().statement;
}
