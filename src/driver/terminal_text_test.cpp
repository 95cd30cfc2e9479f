#include "driver/terminal_text.h"

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The UTF-8 form of `code`.
std::string utf8(char32_t code) {
  auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  auto tail = [&byte, code](int shift) { return byte(0x80 | (code >> shift & 0x3F)); };
  if (code < 0x80) return {byte(code)};
  if (code < 0x800) return {byte(0xC0 | code >> 6), tail(0)};
  if (code < 0x10000) return {byte(0xE0 | code >> 12), tail(6), tail(0)};
  return {byte(0xF0 | code >> 18), tail(12), tail(6), tail(0)};
}

// Each byte of `bytes` as a backslash and three octal digits.
std::string octal(const std::string& bytes) {
  std::string out;
  for (char byte : bytes) {
    auto c = static_cast<unsigned char>(byte);
    out += {'\\', static_cast<char>('0' + c / 64), static_cast<char>('0' + c / 8 % 8),
            static_cast<char>('0' + c % 8)};
  }
  return out;
}

TEST(TerminalText, ControlsAndBytesThatAreNotUtf8BecomeVisible) {
  struct Case {
    std::string text, shown;
  };
  for (const Case& c : std::vector<Case>{
           {"plain \\ \"text\"", "plain \\ \"text\""},
           {"", ""},
           // UTF-8 stays: two, three and four bytes, and U+00A1 after the C1
           // range and U+00A0 (a space).
           {"F\xC3\xBC\xE6\x97\xA5\xF0\x9F\xA6\x8A\xC2\xA1",
            "F\xC3\xBC\xE6\x97\xA5\xF0\x9F\xA6\x8A\xC2\xA1"},
           // C0 by name where C has one, else in octal; DEL.
           {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
           {std::string("a\0b", 3), "a\\000b"},
           {"\x1b]0;x\x07\x1b[2K", "\\033]0;x\\a\\033[2K"},
           {"\x1f\x7f", "\\037\\177"},
           // C1: U+0080, U+009B (the one-byte CSI) and U+009F, the last, in UTF-8.
           {"\xC2\x80\xC2\x9B\xC2\x9F", "\\302\\200\\302\\233\\302\\237"},
           // Format characters that reorder a line: U+202E (right-to-left
           // override) around a name, U+202A-U+202D, U+2066-U+2069, U+200E,
           // U+200F and U+061C.
           {"a\xE2\x80\xAE"
            "b",
            "a\\342\\200\\256b"},
           {"\xE2\x80\xAA\xE2\x80\xAD", "\\342\\200\\252\\342\\200\\255"},
           {"\xE2\x81\xA6\xE2\x81\xA9", "\\342\\201\\246\\342\\201\\251"},
           {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
            "\\342\\200\\216\\342\\200\\217\\330\\234"},
           // Characters that take no room: U+200B, U+200D, U+2060, U+2064, U+FEFF.
           {"\xE2\x80\x8B\xE2\x80\x8D", "\\342\\200\\213\\342\\200\\215"},
           {"\xE2\x81\xA0\xE2\x81\xA4\xEF\xBB\xBF",
            "\\342\\201\\240\\342\\201\\244\\357\\273\\277"},
           // Line and paragraph separators.
           {"\xE2\x80\xA8\xE2\x80\xA9", "\\342\\200\\250\\342\\200\\251"},
           // Their neighbours that are neither spaces nor format characters
           // stay: U+2010, U+2027, U+2030, U+205E, U+2070, U+FEFE, U+061B.
           {"\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xB0\xE2\x81\x9E\xE2\x81\xB0",
            "\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xB0\xE2\x81\x9E\xE2\x81\xB0"},
           {"\xEF\xBB\xBE\xD8\x9B", "\xEF\xBB\xBE\xD8\x9B"},
           // Not UTF-8: a lone byte, a cut character, an overlong form, a
           // surrogate, past U+10FFFF.
           {"\xFF", "\\377"},
           {"x\xE6\x97", "x\\346\\227"},
           {"\xC0\xAF", "\\300\\257"},
           {"\xE0\x80\xAF", "\\340\\200\\257"},
           {"\xED\xA0\x80", "\\355\\240\\200"},
           {"\xF4\x90\x80\x80", "\\364\\220\\200\\200"},
           {"\xF0\x8F\xBF\xBF", "\\360\\217\\277\\277"},
       }) {
    EXPECT_EQ(terminal_text(c.text), c.shown) << c.shown;
  }
}

// What Unicode says shows as nothing, or as a space that the plain space
// cannot be told from, is escaped: the format characters
// (General_Category Cf), the Default_Ignorable_Code_Point property and the
// space separators (Zs) but U+0020. The ends of each range and a few
// inside, as Unicode 15.0 has them.
TEST(TerminalText, InvisibleCharactersAndOtherSpacesAreEscaped) {
  for (char32_t code : std::vector<char32_t>{
           // Spaces: no-break, Ogham, en quad to hair, narrow no-break,
           // medium mathematical, ideographic.
           0x00A0, 0x1680, 0x2000, 0x2007, 0x200A, 0x202F, 0x205F, 0x3000,
           // Format characters: soft hyphen, the Arabic, Syriac, Kaithi and
           // Egyptian marks and number signs, the Mongolian vowel separator,
           // the deprecated shaping controls, the interlinear annotation
           // marks, shorthand and musical format controls; the zero-width
           // joiner of emoji sequences is one too.
           0x00AD, 0x0600, 0x0605, 0x06DD, 0x070F, 0x0890, 0x0891, 0x08E2, 0x180E, 0x200D,
           0x206A, 0x206F, 0xFFF9, 0xFFFB, 0x110BD, 0x110CD, 0x13430, 0x1343F, 0x1BCA0,
           0x1BCA3, 0x1D173, 0x1D17A,
           // Tags: the language tag, tag space to cancel tag.
           0xE0001, 0xE0020, 0xE0041, 0xE007F,
           // Default ignorable and not Cf: the combining grapheme joiner,
           // the Hangul fillers, the Khmer inherent vowels, the Mongolian
           // and the other variation selectors, and code points kept for
           // more (U+2065, U+FFF0-U+FFF8, U+E0000-U+E0FFF less the above).
           0x034F, 0x115F, 0x1160, 0x3164, 0xFFA0, 0x17B4, 0x17B5, 0x180B, 0x180F, 0xFE00,
           0xFE0F, 0xE0100, 0xE01EF, 0x2065, 0xFFF0, 0xFFF8, 0xE0000, 0xE0002, 0xE0080,
           0xE01F0, 0xE0FFF}) {
    const std::string bytes = utf8(code);
    EXPECT_EQ(terminal_text("a" + bytes + "b"), "a" + octal(bytes) + "b")
        << "U+" << std::hex << static_cast<unsigned long>(code);
  }
}

// Letters, marks, symbols, punctuation and emoji stay, those beside the
// ranges above included, and so does the plain space; so do unassigned
// code points that are not default ignorable (U+05FF, U+E1000).
TEST(TerminalText, VisibleCharactersStay) {
  for (char32_t code : std::vector<char32_t>{
           0x0020,  0x0041,  0x007A,  0x007E,  0x00A1,  0x00AC, 0x00AE, 0x00E9,  // "é"
           0x0301,  0x034E,  0x0350,  0x05FF,  0x0606,  0x06DC, 0x06DE, 0x0710,  0x088E,
           0x08E1,  0x08E3,  0x115E,  0x1161,  0x167F,  0x1681, 0x17B3, 0x17B6,  0x180A,
           0x1810,  0x2010,  0x2030,  0x205E,  0x2070,  0x3001, 0x3163, 0x3165,
           0x65E5,  // "日"
           0xFDFF,  0xFE10,  0xFEFE,  0xFF9F,  0xFFA1,  0xFFFC, 0xFFFD, 0x110BC, 0x110BE,
           0x1342F, 0x13440, 0x1BC9F, 0x1D172, 0x1D17B,
           0x1F98A,  // a fox emoji
           0x1F3FB,  // a skin tone
           0xE1000}) {
    const std::string text = "a" + utf8(code) + "b";
    EXPECT_EQ(terminal_text(text), text)
        << "U+" << std::hex << static_cast<unsigned long>(code);
  }
}

// The lookup's binary search needs the generated ranges in ascending
// order, apart from one another.
TEST(TerminalText, InvisibleRangesAscend) {
  struct Range {
    char32_t first, last;
  };
  constexpr Range kRanges[] = {
#include "driver/invisible_ranges.inc"
  };
  for (std::size_t k = 0; k < std::size(kRanges); ++k) {
    EXPECT_LE(kRanges[k].first, kRanges[k].last) << k;
    if (k > 0) {
      EXPECT_GT(kRanges[k].first, kRanges[k - 1].last) << k;
    }
  }
}

}  // namespace
