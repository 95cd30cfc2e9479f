/*
 * Recognizes Windows device names from the text alone, without asking the system, and turns paths
 * into printable names.
 */
#include "platform/file.h"

#include <initializer_list>

namespace {

// ASCII letters compared without case; `upper` is in capitals.
bool same_letters(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

bool is_port_number(std::string_view text) {
  if (text.size() == 1) return text[0] >= '0' && text[0] <= '9';
  // Superscript one, two and three, which Windows also reads as digits here.
  return text == "\xC2\xB9" || text == "\xC2\xB2" || text == "\xC2\xB3";
}

}  // namespace

bool names_a_device(std::string_view file_name) {
  std::string_view stem = file_name.substr(0, file_name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (same_letters(stem, device)) return true;
  }
  std::string_view port = stem.substr(0, 3);
  // The prefix test must come first: substr(3) throws on a stem shorter than three characters,
  // which cannot match a port. "com1 .txt" has the stem "com1", split into "com" and "1", so it is
  // a device; "COM10" leaves "10", which is no port number.
  return (same_letters(port, "COM") || same_letters(port, "LPT")) &&
         is_port_number(stem.substr(3));
}

std::string display_name(const std::filesystem::path& path) {
  std::string utf8;
  file_name_to_utf8(path, &utf8);
  return utf8;
}
