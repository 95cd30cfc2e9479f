#include "driver/terminal_text.h"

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

// Whether the well-formed character of `length` bytes at text[i] is one a
// terminal acts on or shows as nothing: the C0 and C1 controls and DEL,
// and the format characters that reorder a line on a terminal that follows
// the bidirectional algorithm (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), that take no room and so make two names look alike
// (U+200B-U+200D, U+2060-U+2064, U+FEFF), or that end a line where none is
// seen (U+2028, U+2029).
bool is_hidden(std::string_view text, std::size_t i, std::size_t length) {
  auto byte = [&text, i](std::size_t k) {
    return static_cast<unsigned char>(text[i + k]);
  };
  switch (length) {
    case 1: return byte(0) < 0x20 || byte(0) == 0x7F;
    // U+0080-U+009F are 0xC2 0x80-0x9F; U+061C is 0xD8 0x9C.
    case 2:
      return (byte(0) == 0xC2 && byte(1) < 0xA0) || (byte(0) == 0xD8 && byte(1) == 0x9C);
    case 3: {
      unsigned int code =
          (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
      return (code >= 0x200B && code <= 0x200F) || code == 0x2028 || code == 0x2029 ||
             (code >= 0x202A && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
             (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
    }
    default: return false;
  }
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
    } else if (is_hidden(text, i, length)) {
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
