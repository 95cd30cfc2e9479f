// Copying the short texts a vtube file is made of.
#ifndef HOTKEY_LISTER_LISTING_COPY_BYTES_H_
#define HOTKEY_LISTER_LISTING_COPY_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies `size` bytes, from sizeof(Word) to twice that, as two words that
// overlap in the middle.
template <typename Word>
void copy_two_words(char* to, const char* from, std::size_t size) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

// memcpy(to, from, size), but texts of up to 16 bytes (most names,
// actions and triggers) are copied in place: a call into the library for
// each of them cost more than the copy itself.
inline void copy_bytes(char* to, const char* from, std::size_t size) {
  if (size >= 8 && size <= 16) {
    copy_two_words<std::uint64_t>(to, from, size);
  } else if (size >= 4 && size < 8) {
    copy_two_words<std::uint32_t>(to, from, size);
  } else if (size > 0 && size < 4) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  } else if (size > 16) {
    std::memcpy(to, from, size);
  }
}

#endif  // HOTKEY_LISTER_LISTING_COPY_BYTES_H_
