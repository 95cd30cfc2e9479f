#include "driver/terminal_text.h"

#include <algorithm>
#include <iterator>

namespace {

// How many bytes the UTF-8 character at text[i] takes, or 0 when it does
// not start one that is well formed (overlong forms, surrogates and values
// past U+10FFFF included).
std::size_t character_length(std::string_view text, std::size_t i) {
  auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char first = byte(i);
  if (first < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The code point of the well-formed character of `length` bytes at text[i].
char32_t code_point(std::string_view text, std::size_t i, std::size_t length) {
  static constexpr unsigned char kFirstBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = static_cast<unsigned char>(text[i]) & kFirstBits[length];
  for (std::size_t k = 1; k < length; ++k) {
    code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
  }
  return code;
}

struct Range {
  char32_t first, last;
};

// What a terminal acts on or shows as nothing, or as a space the plain one
// cannot be told from, by Unicode's properties (the file says which).
constexpr Range kInvisible[] = {
#include "driver/invisible_ranges.inc"
};

bool is_invisible(char32_t code) {
  const Range* after =
      std::upper_bound(std::begin(kInvisible), std::end(kInvisible), code,
                       [](char32_t c, const Range& range) { return c < range.first; });
  return after != std::begin(kInvisible) && code <= (after - 1)->last;
}

void escape(unsigned char c, std::string& out) {
  const char* named = nullptr;
  switch (c) {
    case '\a': named = "\\a"; break;
    case '\b': named = "\\b"; break;
    case '\t': named = "\\t"; break;
    case '\n': named = "\\n"; break;
    case '\v': named = "\\v"; break;
    case '\f': named = "\\f"; break;
    case '\r': named = "\\r"; break;
    default: break;
  }
  if (named != nullptr) {
    out += named;
    return;
  }
  out += '\\';
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = character_length(text, i);
    if (length == 0) {
      escape(static_cast<unsigned char>(text[i]), out);
      ++i;
    } else if (is_invisible(code_point(text, i, length))) {
      for (std::size_t k = 0; k < length; ++k) {
        escape(static_cast<unsigned char>(text[i + k]), out);
      }
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}
