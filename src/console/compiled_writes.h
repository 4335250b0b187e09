#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/console_state.h"
#include "console/field_items.h"
#include "console/record_layout.h"

// Runs of statements compiled into the bytes they write. Between two reads
// the dialogue writes a fixed sequence of statements whose layouts are
// constant; only a few fields (numbers, the report's heading) change. Such a
// run is executed here at compile time, by the same layout and line-end rules
// as the record-by-record path (record_layout.h), into its output bytes with
// holes for those fields and the statement span of every byte; `write_run`
// then copies the whole run into the output buffer and fills the holes.
//
// What a run writes depends on whether a line end is owed when it starts
// (each statement leaves one owed; at the start of the run none is), so a
// run is compiled for both. Where the copy would not give exactly the bytes,
// spans and hand-on points of writing its statements one by one (standard
// output a console, a buffer too full to take the run, a failed output, a
// text that does not fit its hole), `write_run` writes them one by one.

// A value of a compiled statement: a text known when compiling, or a hole
// that `write_run` fills with the next of its values.
struct step_value {
  enum class kind : std::uint8_t { text, text_hole, number_hole };
  kind what;
  std::string_view text{};  // kind::text
  std::size_t length = 0;   // kind::text_hole: the text's length
  char first = ' ';         // kind::text_hole from column 1: its first character, the record's control
};
constexpr step_value known(std::string_view text) { return {step_value::kind::text, text}; }
constexpr step_value text_hole(std::size_t length, char first = ' ') {
  return {step_value::kind::text_hole, {}, length, first};
}
constexpr step_value number_hole() { return {step_value::kind::number_hole}; }

// One statement of a run: a formatted write of `layout` with `values`
// (a free-form write is the layout `free_form(text)`).
struct write_step {
  int statement;
  field_layout layout;
  std::span<const step_value> values{};
};

inline constexpr std::size_t most_step_values = 8;

// A field whose bytes `write_run` writes: value `value` at `offset`.
struct run_hole {
  std::size_t offset;
  std::size_t value;
  item_kind kind;
  int width;           // number fields
  int decimals;        // fixed fields
  std::size_t length;  // text fields: characters written (a column-1 text's first is its control)
  std::size_t skip;    // text fields: 1 when the text starts in column 1
  char control;        // that first character, which the bytes were compiled with
};

template <std::size_t Bytes, std::size_t Holes, std::size_t Spans>
struct run_image {
  char bytes[Bytes > 0 ? Bytes : 1]{};
  std::size_t length = 0;
  run_hole holes[Holes > 0 ? Holes : 1]{};
  std::size_t hole_count = 0;
  statement_span spans[Spans > 0 ? Spans : 1]{};  // ends counted from the run's first byte
  std::size_t span_count = 0;
  bool line_end_owed = false;  // after the run
};

namespace compiling {

inline constexpr char hole_mark = '\x01';

// Executes `steps` as the writer would off the console, starting with a line
// end owed or not, into `image`. Throws (no constant) when the run does not
// fit `image` or a hole cannot be compiled: a number in column 1, whose
// digits would be the record's carriage control, or a field that a later item
// of its record writes over.
template <std::size_t B, std::size_t H, std::size_t S>
constexpr void compile_into(run_image<B, H, S>& image, std::span<const write_step> steps, bool line_end_owed) {
  struct record_hole {
    std::size_t cell;
    run_hole hole;
  };
  record_hole in_record[most_step_values]{};
  std::size_t in_record_count = 0;
  std::size_t next_value = 0;
  int statement = 0;

  const auto append = [&](char c) {
    if (image.length == B) throw "the run's bytes do not fit";
    image.bytes[image.length++] = c;
  };
  const auto emit = [&](record& rec, bool closed) {
    const char control = rec.length >= 1 ? rec.cells[0] : ' ';
    const record_frame frame = frame_of(control, rec.length, closed, line_end_owed, false);
    const std::size_t before = image.length;
    for (std::size_t i = 0; i < frame.lead_length; ++i) append(frame.lead[i]);
    const std::size_t shown_from = image.length;
    for (std::size_t i = 1; i < rec.length; ++i) append(rec.cells[i]);
    if (closed) append('\r'), append('\n');
    for (std::size_t h = 0; h < in_record_count; ++h) {
      run_hole hole = in_record[h].hole;
      const std::size_t cell = in_record[h].cell;
      for (std::size_t i = hole.skip; i < hole.length; ++i) {
        if (rec.cells[cell + i] != hole_mark) throw "a later item writes over a field";
        image.bytes[shown_from + cell + i - 1] = ' ';
      }
      hole.offset = shown_from + cell + hole.skip - 1;
      if (image.hole_count == H) throw "the run's holes do not fit";
      image.holes[image.hole_count++] = hole;
    }
    in_record_count = 0;
    if (image.length > before) {
      if (image.span_count > 0 && image.spans[image.span_count - 1].statement == statement) {
        image.spans[image.span_count - 1].end = image.length;
      } else {
        if (image.span_count == S) throw "the run's spans do not fit";
        image.spans[image.span_count++] = {image.length, statement};
      }
    }
    line_end_owed = !closed;
  };

  for (const write_step& step : steps) {
    statement = step.statement;
    if (step.values.size() > most_step_values) throw "too many values in one statement";
    record rec;
    execute(
        step.layout, step.values.size(), rec, [&](record& done) { emit(done, true); },
        [&](const field_item& item, std::size_t index, record& into) {
          const step_value& value = step.values[index];
          if (value.what == step_value::kind::text) {
            if (item.kind != item_kind::text_field) throw "a known value must be a text";
            into.put(value.text);
            return;
          }
          const bool text = item.kind == item_kind::text_field;
          if (text != (value.what == step_value::kind::text_hole)) throw "a hole of the wrong kind";
          const std::size_t width = text ? value.length : static_cast<std::size_t>(item.width);
          char* to = into.at(width);
          if (to == nullptr || width == 0) return;  // nothing of it is written
          const auto cell = static_cast<std::size_t>(to - into.cells);
          std::size_t skip = 0;
          if (cell == 0) {
            if (!text) throw "a number in column 1";
            skip = 1;
            to[0] = value.first;
          }
          for (std::size_t i = skip; i < width; ++i) to[i] = hole_mark;
          if (in_record_count == most_step_values) throw "too many holes in one record";
          in_record[in_record_count++] = {
              cell, {0, next_value++, item.kind, item.width, item.decimals, width, skip, skip ? value.first : '\0'}};
        });
    emit(rec, false);
  }
  image.line_end_owed = line_end_owed;
}

struct run_sizes {
  std::size_t bytes;
  std::size_t holes;
  std::size_t spans;
};

constexpr std::size_t larger(std::size_t a, std::size_t b) { return a > b ? a : b; }

template <const auto& steps>
constexpr run_sizes sizes_of() {
  run_sizes sizes{0, 0, 0};
  for (const bool owed : {false, true}) {
    run_image<4 * record_size, 64, 256> scratch;
    compile_into(scratch, steps, owed);
    sizes = {larger(sizes.bytes, scratch.length), larger(sizes.holes, scratch.hole_count),
             larger(sizes.spans, scratch.span_count)};
  }
  return sizes;
}

}  // namespace compiling

// A compiled run as `write_run` takes it.
struct run_image_view {
  const char* bytes;
  std::size_t length;
  const run_hole* holes;
  std::size_t hole_count;
  const statement_span* spans;
  std::size_t span_count;
  bool line_end_owed;
};

struct compiled_run {
  run_image_view image[2];  // [line end owed at the start]
  std::span<const write_step> steps;
  std::size_t hole_count;  // values `write_run` takes
};

// The run of `steps` (an array of write_step with static storage), compiled.
//   static constexpr write_step steps[] = {{44, region_prompt}};
//   write_run(console, compiled<steps>::run, {});
template <const auto& steps>
struct compiled {
  static constexpr compiling::run_sizes sizes = compiling::sizes_of<steps>();
  using image_type = run_image<sizes.bytes, sizes.holes, sizes.spans>;
  static constexpr image_type make(bool owed) {
    image_type image;
    compiling::compile_into(image, steps, owed);
    return image;
  }
  static constexpr image_type images[2] = {make(false), make(true)};
  static constexpr compiled_run run = {{{images[0].bytes, images[0].length, images[0].holes, images[0].hole_count,
                                         images[0].spans, images[0].span_count, images[0].line_end_owed},
                                        {images[1].bytes, images[1].length, images[1].holes, images[1].hole_count,
                                         images[1].spans, images[1].span_count, images[1].line_end_owed}},
                                       steps,
                                       images[1].hole_count};
};

// Writes the statements of `run`, its holes filled from `values` in order,
// with exactly the bytes, statement spans, owed line end and hand-on points
// of writing each statement by itself with write_formatted, which it does
// instead when the console's compiled runs are off (console_shortcuts).
//
// The copy is the dialogue's one large shortcut: with it a scripted site
// takes about 4,920 instructions, without it about 19,800 (bench/README.md,
// "One way or two"). writes_test.cc runs long sessions, a failing output at
// every byte, and a run among records filling the span table at every point,
// both ways; the dialogue fuzz target compares both ways on every input.
void write_run(console_state& console, const compiled_run& run, field_values values = {});
