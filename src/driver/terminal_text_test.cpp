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
           // C1: U+0080 and U+009B (the one-byte CSI) in UTF-8.
           {"\xC2\x80\xC2\x9B", "\\302\\200\\302\\233"},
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
