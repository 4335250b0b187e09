#pragma once
#include <cstddef>

// Where a reader that hands its input on as bytes (csv_reader::take_lines,
// jsonl_reader::take_lines) may cut it after a whole line.

// What a reader took, as bytes.
struct lines_taken {
  std::size_t count = 0;
  bool ends_line = false;  // false: a piece of a longer line (or what a failed read cut short)
};

// The length of the bytes up to and with the last line end among the first
// `window` of the `left` bytes at `begin`, or 0 when there is none: a line
// feed, and with `carriage_returns` a carriage return too once the byte
// after it is known not to be a line feed (so that a cut never falls
// between the two bytes of one line end).
//   "a\nb\rc" window 5: 4 (after "\r", with carriage_returns) or 2
//   "a\nb\r" (more to come) window 4: 2 (the byte after "\r" is not known)
inline std::size_t last_line_end(const char* begin, std::size_t window, std::size_t left, bool carriage_returns) {
  for (std::size_t i = window; i > 0; --i) {
    const char c = begin[i - 1];
    if (c == '\n') return i;
    if (carriage_returns && c == '\r' && i < left && begin[i] != '\n') return i;
  }
  return 0;
}

// What of the `left` bytes buffered at `begin` a reader hands on into
// `room`: the whole lines that fit (after the last line end among them), or
// every byte left once the input has ended; with `piece`, when no line end
// fits, the first `room` bytes, or all that is left of a full block or
// before a failed read. Nothing (count 0) when it must read on first.
inline lines_taken lines_to_take(const char* begin, std::size_t left, std::size_t room, bool piece, bool input_ended,
                                 bool read_failed, bool block_full, bool carriage_returns) {
  const std::size_t window = room < left ? room : left;
  if (window == 0) return {};
  if (input_ended && window == left) return {window, true};
  if (const std::size_t whole = last_line_end(begin, window, left, carriage_returns); whole > 0) return {whole, true};
  if (!piece || (window < room && !block_full && !read_failed)) return {};
  return {window, false};
}
