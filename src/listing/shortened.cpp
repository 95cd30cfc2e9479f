/*
 * Cuts the middle out of a text that is too long, counting in bytes, then shrinks both remaining
 * pieces until neither splits a UTF-8 character.
 */
#include "listing/shortened.h"

namespace {

bool continues_character(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string shortened(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  constexpr std::string_view kGap = "...";
  // Without this return the unsigned subtraction below would wrap around.
  if (max_bytes < kGap.size()) return std::string(kGap.substr(0, max_bytes));
  std::size_t room = max_bytes - kGap.size();
  // The end gets the odd byte: max_bytes 8 leaves 5, split 2 and 3.
  std::size_t head = room / 2;
  std::size_t tail_start = text.size() - (room - head);
  // The end may not begin, nor the start end, inside a character.
  while (tail_start < text.size() && continues_character(text[tail_start])) ++tail_start;
  while (head > 0 && continues_character(text[head])) --head;
  std::string result(text.substr(0, head));
  result += kGap;
  result += text.substr(tail_start);
  return result;
}
