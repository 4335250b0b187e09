// CSV input cut into small chunks, so that records cross their ends in
// every way (a quoted field with line ends inside, a carriage return and
// its line feed, a line longer than a chunk, an error in a record that
// spans chunks): the batch on several threads against the batch on one.
#include "batch/chunked_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/mixed_rows_test_support.h"
#include "io/memory_devices.h"

namespace {

using q7est_test::expect_rows_on_threads;
using q7est_test::expect_threads_started;
using q7est_test::mixed_rows;

using ChunkRun = q7est_test::batch_run_result;

ChunkRun run(const std::string& input, batch_options options, int jobs, std::size_t chunk_bytes,
             bool fail_at_end = false, std::size_t reads = 4093) {
  options.chunk_bytes = chunk_bytes;
  return q7est_test::run_in_memory(input, options, jobs, reads, fail_at_end);
}

void expect_same(const ChunkRun& one, const ChunkRun& many) { q7est_test::expect_same_run(one, many); }

// The threads asked for started, and where chunks hold records whole (of
// 256 bytes and more: every line of these inputs but the long ones is
// shorter), they estimated some.
void expect_threads(const ChunkRun& many, int jobs, std::size_t chunk_bytes) {
  if (chunk_bytes >= 256) {
    expect_rows_on_threads(many.outcome.threads, jobs);
  } else {
    expect_threads_started(many.outcome.threads, jobs);
    EXPECT_GT(many.outcome.threads.chunks, 0);
  }
}

// Chunks smaller than a record, about one, a few, and many.
constexpr std::size_t chunk_sizes[] = {5, 61, 256, 4093};

std::string with_line_ends(std::string text, const std::string& line_end) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += line_end;
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string rows_after_header(long rows) { return mixed_rows(rows).substr(std::strlen(q7est_test::mixed_header) + 1); }

TEST(ChunkedRun, RecordsAcrossEveryCut) {
  const std::string long_text(10'000, 'x');
  const std::string mixed = mixed_rows(700);
  std::string long_lines = mixed_rows(50);
  for (int i = 0; i < 3; ++i) {
    long_lines += "L,3,100,10,,,,," + long_text + "\n";
    long_lines += "\"Q\n" + long_text + "\n\",3,100,10,,,,,\n";
    long_lines += rows_after_header(30);
  }
  const std::size_t header_bytes = std::strlen(q7est_test::mixed_header) + 1;
  std::string tiny = mixed.substr(0, header_bytes);
  for (int i = 0; i < 3000; ++i) tiny += i % 50 == 7 ? "\n" : "a\n";
  struct Case {
    const char* what;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"mixed rows, LF and CR LF", mixed},
      {"CR line ends alone", with_line_ends(mixed, "\r")},
      {"CR LF line ends alone", with_line_ends(mixed, "\r\n")},
      {"lines longer than a chunk", long_lines},
      {"a last line without a line end", mixed + "A,3,100,10,,,,,\"open\nand closed\""},
      {"a last line ending in a carriage return", mixed + "A,3,100,10,,,,,x\r"},
      // Far more output than input: a chunk's output is bounded, the rest
      // of the chunk read by the writing thread.
      {"rows far shorter than their results", tiny + mixed.substr(header_bytes) + tiny},
      {"rows far shorter than their results, CR LF", with_line_ends(tiny, "\r\n")},
      {"rows far shorter than their results, CR", with_line_ends(tiny, "\r")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChunkRun one = run(c.input, {}, 1, default_chunk_bytes);
    ASSERT_EQ(one.outcome.stop, batch_stop::finished) << one.outcome.message;
    for (const int jobs : {2, 3}) {
      for (const std::size_t chunk_bytes : chunk_sizes) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs, chunks of " << chunk_bytes);
        const ChunkRun many = run(c.input, {}, jobs, chunk_bytes);
        expect_same(one, many);
        expect_threads(many, jobs, chunk_bytes);
        // Reads of one byte: the reader's buffer never holds a whole line.
        if (chunk_bytes == 61) expect_same(one, run(c.input, {}, jobs, chunk_bytes, false, 1));
      }
    }
  }
}

TEST(ChunkedRun, ErrorsInRecordsThatSpanChunks) {
  const std::string before = mixed_rows(300);
  const std::string after = rows_after_header(300);
  std::string unquoted;  // rows without a double quote
  for (int i = 0; i < 300; ++i) unquoted += "B,3,100,10,,,,,\n";
  // Rows far shorter than their results (a quoted field holding one double
  // quote), each read field by field and ending with a carriage return
  // whose line feed the next read takes.
  std::string tiny = before;
  for (int i = 0; i < 2000; ++i) tiny += "\"\"\"\"\r\n";
  struct Case {
    const char* what;
    std::string input;
    file_problem problem;
    std::size_t max_line = default_max_line;
  };
  const std::vector<Case> cases = {
      {"a quote that never closes, over many lines", before + "\"A,3\n100\n" + unquoted,
       file_problem::unterminated_quote},
      {"text after a quote closed lines later", before + "\"A\n\n\nB\"x,3,100,10,,,,,\n" + after,
       file_problem::text_after_quote},
      {"a NUL byte in a quoted field", before + "\"A\n" + std::string(1, '\0') + "\",3,100,10,,,,,\n" + after,
       file_problem::not_text},
      {"a record longer than the limit, quoted over lines",
       before + "\"" + std::string(400, 'y') + "\n" + std::string(400, 'z') + "\",3,100,10,,,,,\n" + after,
       file_problem::too_long, 600},
      {"text after a quote after rows far shorter than their results", tiny + "\"A\"x,3\n" + after,
       file_problem::text_after_quote},
      {"a record longer than the limit, on one line", before + std::string(700, 'w') + ",3,100,10,,,,,\n" + after,
       file_problem::too_long, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    batch_options options;
    options.max_line = c.max_line;
    const ChunkRun one = run(c.input, options, 1, default_chunk_bytes);
    ASSERT_EQ(one.outcome.stop, batch_stop::file_error);
    EXPECT_EQ(one.outcome.problem, c.problem);
    for (const int jobs : {2, 3}) {
      for (const std::size_t chunk_bytes : chunk_sizes) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs, chunks of " << chunk_bytes);
        const ChunkRun many = run(c.input, options, jobs, chunk_bytes);
        expect_same(one, many);
        expect_threads(many, jobs, chunk_bytes);
      }
    }
  }
}

TEST(ChunkedRun, AReadThatFails) {
  const std::string rows = mixed_rows(400);
  for (const std::string& input : {rows, rows + "A,3,100", rows + "\"A,3\n100\n", rows + "A,3,100,10,,,,,x\r"}) {
    SCOPED_TRACE(input.substr(rows.size()));
    const ChunkRun one = run(input, {}, 1, default_chunk_bytes, true);
    ASSERT_EQ(one.outcome.stop, batch_stop::read_error);
    for (const std::size_t chunk_bytes : chunk_sizes) {
      SCOPED_TRACE(chunk_bytes);
      const ChunkRun many = run(input, {}, 3, chunk_bytes, true);
      expect_same(one, many);
      expect_threads(many, 3, chunk_bytes);
    }
  }
}

TEST(ChunkedRun, JsonLinesAcrossEveryCut) {
  // Lines end at line feeds alone: a carriage return inside a line is a
  // blank between tokens; and a byte order mark is one only on the input's
  // first line, not on a chunk's.
  const std::string header = "{\"site_id\":\"H\",\"region\":3,\"area\":100,\"slope\":10,\"stream\":\"n\"}\n";
  std::string rows;
  for (int i = 0; i < 400; ++i) {
    switch (i % 6) {
      case 0: rows += "{\"site_id\":\"A\",\r\"region\":1,\"area\":12.5,\"slope\":10,\"precip\":56}\r\n"; break;
      case 1: rows += "\n  \n"; break;
      case 2:
        rows +=
            "{\"site_id\":\"L\",\"region\":3,\"area\":100,\"slope\":10,\"stream\":\"" + std::string(300, 'x') + "\"}\n";
        break;
      case 3:
        rows +=
            "{\"site_id\":\"\xEF\xBB\xBF"
            "B\",\"region\":3,\"area\":100,\"slope\":10}\n";
        break;
      case 4: rows += "{\"site_id\":\"C\",\"region\":[3],\"area\":100}\n"; break;
      default: rows += "{\"region\":2,\"site_id\":\"D\",\"slope\":99,\"area\":50,\"precip\":null}\n"; break;
    }
  }
  struct Case {
    const char* what;
    std::string input;
    batch_stop stop;
    std::size_t max_line = default_max_line;
  };
  const std::vector<Case> cases = {
      {"every kind of line", header + rows, batch_stop::finished},
      {"a last line without a line feed", header + rows + "{\"site_id\":\"E\",\"region\":3,\"area\":1,\"slope\":1}",
       batch_stop::finished},
      {"a line that is not JSON", header + rows + "{\"site_id\":\"F\",}\n" + rows, batch_stop::file_error},
      {"a byte order mark after the first line, where it is no mark",
       header + rows + "\xEF\xBB\xBF{\"site_id\":\"G\"}\n" + rows, batch_stop::file_error},
      {"a line longer than the limit", header + rows + "{\"site_id\":\"" + std::string(500, 'g') + "\"}\n" + rows,
       batch_stop::file_error, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const batch_format format : {batch_format::csv, batch_format::jsonl}) {
      batch_options options;
      options.input_format = batch_format::jsonl;
      options.format = format;
      options.max_line = c.max_line;
      const ChunkRun one = run(c.input, options, 1, default_chunk_bytes);
      ASSERT_EQ(one.outcome.stop, c.stop) << one.outcome.message;
      // And when the read after the last fails.
      const ChunkRun failing = run(c.input, options, 1, default_chunk_bytes, true);
      for (const std::size_t chunk_bytes : chunk_sizes) {
        SCOPED_TRACE(chunk_bytes);
        const ChunkRun many = run(c.input, options, 3, chunk_bytes);
        expect_same(one, many);
        expect_threads(many, 3, chunk_bytes);
        const ChunkRun failing_many = run(c.input, options, 2, chunk_bytes, true);
        expect_same(failing, failing_many);
        expect_threads(failing_many, 2, chunk_bytes);
      }
    }
  }
}

TEST(ChunkedRun, RecordsOverSeveralReadsAreHandedOnWhenWhole) {
  // Every record written before the read after its last line, also one
  // whose quoted field holds line ends and so comes in several reads.
  std::string input = "site_id,region,area,slope,comment\n";
  for (int i = 0; i < 20; ++i) input += i % 4 == 1 ? "\"B\n(two lines)\",3,100,10,\"and\n\nmore\"\n" : "A,3,100,10,x\n";
  batch_options options;
  const q7est_test::slow_run one = q7est_test::run_slowly(input, options);
  ASSERT_EQ(one.stop, batch_stop::finished);
  for (const std::size_t chunk_bytes : {std::size_t{16}, default_chunk_bytes}) {
    SCOPED_TRACE(chunk_bytes);
    options.jobs = 3;
    options.chunk_bytes = chunk_bytes;
    const q7est_test::slow_run many = q7est_test::run_slowly(input, options);
    ASSERT_EQ(many.stop, batch_stop::finished);
    EXPECT_EQ(many.lines_out, one.lines_out);
    EXPECT_EQ(many.output, one.output);
    // An input within one chunk is read without the threads.
    if (chunk_bytes < input.size()) {
      expect_rows_on_threads(many.threads, 3);
    } else {
      expect_threads_started(many.threads, 1);
    }
  }
}

TEST(ChunkedRun, TheOutputBoundHoldsAThreadBack) {
  // Rows of two bytes ("a" and its line end), each refused with a status
  // of some 30 bytes ("row has 1 field, the header has 9") and its empty
  // fields: more than eight times their input, so that no chunk full of
  // them is estimated whole. The rest of each is read by the writing
  // thread, to the same bytes.
  const std::size_t header_bytes = std::strlen(q7est_test::mixed_header) + 1;
  std::string tiny = mixed_rows(0);
  for (int i = 0; i < 4000; ++i) tiny += "a\n";
  const std::string input = tiny + rows_after_header(200) + tiny.substr(header_bytes);
  const ChunkRun one = run(input, {}, 1, default_chunk_bytes);
  ASSERT_EQ(one.outcome.stop, batch_stop::finished);
  // The rows' output is indeed more than eight times their bytes.
  ASSERT_GT(one.output.size(), 8 * input.size());
  for (const int jobs : {2, 3}) {
    for (const std::size_t chunk_bytes : {std::size_t{61}, std::size_t{4093}}) {
      SCOPED_TRACE(testing::Message() << jobs << " jobs, chunks of " << chunk_bytes);
      const ChunkRun many = run(input, {}, jobs, chunk_bytes);
      expect_same(one, many);
      expect_rows_on_threads(many.outcome.threads, jobs);
      // 16,000 bytes of such rows: some chunks full of them, each held
      // back, its rest read by the writing thread.
      EXPECT_GE(many.outcome.threads.held_back, static_cast<long>(16'000 / chunk_bytes) - 2);
      EXPECT_GE(many.outcome.threads.read_by_writer, many.outcome.threads.held_back);
    }
  }
}

}  // namespace
