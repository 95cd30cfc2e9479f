#include "driver/terminal_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, ControlsAndBytesThatAreNotUtf8BecomeVisible) {
  struct Case {
    std::string text, shown;
  };
  for (const Case& c : std::vector<Case>{
           {"plain \\ \"text\"", "plain \\ \"text\""},
           {"", ""},
           // UTF-8 stays: two, three and four bytes, and U+00A0 after the C1 range.
           {"F\xC3\xBC\xE6\x97\xA5\xF0\x9F\xA6\x8A\xC2\xA0",
            "F\xC3\xBC\xE6\x97\xA5\xF0\x9F\xA6\x8A\xC2\xA0"},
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
           // Their neighbours stay: U+200A, U+2010, U+2027, U+202F, U+205F,
           // U+2065, U+206A, U+FEFE, U+061B, U+00A0.
           {"\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\x9F",
            "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\x9F"},
           {"\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB\xBE\xD8\x9B\xC2\xA0",
            "\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB\xBE\xD8\x9B\xC2\xA0"},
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

}  // namespace
