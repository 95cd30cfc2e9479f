/*
 * Fills a TextList and checks it by iteration, index, byte count and comparison, then clears and
 * refills it.
 */
#include "listing/text_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Copies each text out, because the views point into the list's buffer, which a later push_back
// may move or overwrite.
std::vector<std::string> texts_of(const TextList& list) {
  std::vector<std::string> texts;
  for (std::string_view text : list) texts.emplace_back(text);
  EXPECT_EQ(texts.size(), list.size());
  return texts;
}

TEST(TextList, KeepsTextsInOrderEmptyOnesIncluded) {
  TextList list;
  EXPECT_TRUE(list.empty());
  for (std::string_view text :
       {std::string_view("Q"), std::string_view(""), std::string_view(""),
        std::string_view("a\0b", 3), std::string_view("long text past 15 bytes")}) {
    list.push_back(text);
  }
  EXPECT_EQ(texts_of(list), (std::vector<std::string>{"Q", "", "", std::string("a\0b", 3),
                                                      "long text past 15 bytes"}));
  EXPECT_EQ(list[3], std::string_view("a\0b", 3));
  // The empty texts add no bytes, and the embedded NUL counts as one.
  EXPECT_EQ(list.bytes(), 1u + 3u + 23u);
  EXPECT_EQ(list, (TextList{"Q", "", "", std::string_view("a\0b", 3),
                            "long text past 15 bytes"}));
  EXPECT_NE(list, (TextList{"Q", "", "", std::string_view("a\0b", 3)}));
  // The same bytes cut elsewhere are another list.
  EXPECT_NE((TextList{"ab", ""}), (TextList{"a", "b"}));

  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.bytes(), 0u);
  // clear() left the old 27 bytes in the buffer; "W" overwrites the first, and the rest must stay
  // out of sight.
  list.push_back("W");
  EXPECT_EQ(texts_of(list), std::vector<std::string>{"W"});
}

}  // namespace
