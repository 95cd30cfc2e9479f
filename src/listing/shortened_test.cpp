/*
 * Runs a table of texts and limits through shortened(), checking both the exact result and that it
 * fits the limit.
 */
#include "listing/shortened.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Shortened, KeepsBothEndsAndWholeCharacters) {
  // "é" is two bytes, "日" three: no cut falls inside one.
  std::string accents;
  for (int i = 0; i < 10; ++i) accents += "\xC3\xA9";
  struct Case {
    std::string text;
    std::size_t max;
    std::string shortened;
  };
  // The accents are 20 bytes. At 9, each side gets 3 bytes and both cuts land inside a character,
  // so each shrinks to 2 and the result is only 7 bytes long.
  for (const Case& c : std::vector<Case>{
           {"short", 5, "short"},
           {"", 0, ""},
           {"abcdefghij", 9, "abc...hij"},
           {"abcdefghij", 8, "ab...hij"},
           {"abcdefghij", 3, "..."},
           {"abcdefghij", 2, ".."},
           {accents, 9, "\xC3\xA9...\xC3\xA9"},
           {accents, 10, "\xC3\xA9...\xC3\xA9\xC3\xA9"},
           {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5x", 8, "...x"},
           {"\xE6\x97\xA5\xE6\x97\xA5\xE6\x97\xA5x", 9, "\xE6\x97\xA5...x"},
       }) {
    std::string result = shortened(c.text, c.max);
    EXPECT_EQ(result, c.shortened) << c.text << " to " << c.max;
    EXPECT_LE(result.size(), c.max);
  }
}

}  // namespace
