// Copying the short texts a vtube file is made of.
#ifndef HOTKEY_LISTER_LISTING_COPY_BYTES_H_
#define HOTKEY_LISTER_LISTING_COPY_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// memcpy(to, from, size), but texts of up to 16 bytes (most names,
// actions and triggers) are copied in place with two overlapping loads
// and stores: a call into the library for each of them cost more than the
// copy itself.
inline void copy_bytes(char* to, const char* from, std::size_t size) {
  if (size >= 8 && size <= 16) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + size - 4, &tail, 4);
  } else if (size > 0 && size < 4) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  } else if (size > 16) {
    std::memcpy(to, from, size);
  }
}

#endif  // HOTKEY_LISTER_LISTING_COPY_BYTES_H_
