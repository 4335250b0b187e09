#pragma once
#include <cstddef>
#include <string>

// Makes room for exactly `room` bytes in `text`, keeping its bytes.
//
// A reader's buffers grow to a limit and no further, so their memory stays
// bounded by it. std::string::reserve cannot do that alone: libstdc++ rounds
// a request of less than twice the capacity up to twice the capacity, so
// reserving a 64 MiB limit from 62 MiB of room takes 124 MiB. A new string
// reserves exactly what it is asked for (beyond its short-string room).
//   text.capacity() 65310720, room 67108864 -> text.capacity() 67108864
inline void reserve_exactly(std::string& text, std::size_t room) {
  if (room <= text.capacity()) return;
  std::string grown;
  grown.reserve(room);
  grown.append(text);
  text.swap(grown);
}
