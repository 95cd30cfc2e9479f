#include "listing/named_texts.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct Member {
  std::string name;
  bool is_text;
  std::string text;
};

// "text," for a string, "#," for another value, in the walking order.
std::string walk(NamedTexts& list, const std::vector<Member>& members) {
  list.clear();
  for (const Member& member : members) {
    list.add_name(member.name);
    list.add_value(member.is_text, member.text);
  }
  std::string walked;
  std::size_t count = list.size();
  list.for_each([&walked, &count](bool is_text, std::string_view text) {
    walked += is_text ? std::string(text) + "," : "#,";
    --count;
  });
  EXPECT_EQ(count, 0u) << "size() is not the number of members walked";
  return walked;
}

// The same members as a JSON object, walked as the library's object holds
// them.
std::string walk_by_library(const std::vector<Member>& members) {
  std::string json = "{";
  for (const Member& member : members) {
    if (json.size() > 1) json += ",";
    json += nlohmann::json(member.name).dump() + ":" +
            (member.is_text ? nlohmann::json(member.text).dump() : "0");
  }
  std::string walked;
  const nlohmann::json object = nlohmann::json::parse(json + "}");
  for (const auto& item : object.items()) {
    walked += item.value().is_string() ? item.value().get<std::string>() + "," : "#,";
  }
  return walked;
}

TEST(NamedTexts, NameOrderTheLastValueOfANameWinning) {
  struct Case {
    std::vector<Member> members;
    std::string walked;
  };
  for (const Case& c : std::vector<Case>{
           {{}, ""},
           {{{"b", true, "B"}, {"a", true, "A"}}, "A,B,"},
           {{{"k2", true, "2"}, {"k10", true, "10"}}, "10,2,"},
           // A name before every longer name it begins.
           {{{"ab", true, "AB"}, {"a", true, "A"}, {"abc", true, "ABC"}}, "A,AB,ABC,"},
           // Bytes compare unsigned: non-ASCII names after all ASCII ones.
           {{{"\xC3\xA9", true, "E"}, {"z", true, "Z"}, {"A", true, "a"}}, "a,Z,E,"},
           {{{"k", true, "old"}, {"k", true, "new"}}, "new,"},
           {{{"k", true, "old"}, {"k", false, ""}}, "#,"},
           {{{"k", false, ""}, {"k", true, ""}}, ","},
           {{{"k", true, "1"},
             {"j", true, "J"},
             {"k", true, "2"},
             {"k", true, "3"},
             {"a", true, "A"}},
            "A,J,3,"},
           {{{"", true, "empty"}, {"", true, "later"}}, "later,"},
           // A text longer than a size's first seven bits, and a NUL.
           {{{"b", true, std::string(300, 'x')}, {std::string("a\0", 2), true, "0"}},
            "0," + std::string(300, 'x') + ","},
       }) {
    NamedTexts list;
    EXPECT_EQ(walk(list, c.members), c.walked);
    EXPECT_EQ(walk_by_library(c.members), c.walked);  // the cases agree with the library
  }
}

// Long runs that make the list tidy itself many times over: names repeated
// back to back, repeated far apart, in order, in reverse, with texts short
// and long (whose replaced copies are given back), against the library.
TEST(NamedTexts, AgreesWithTheLibraryOverLongGeneratedObjects) {
  std::mt19937_64 rng(20261215);
  auto pick = [&rng](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  struct Shape {
    std::size_t members, names, text_bytes;
    int order;  // 0 random, 1 ascending, -1 descending names
  };
  NamedTexts list;  // reused, as the reader reuses it
  for (const Shape& shape : std::vector<Shape>{
           {20000, 7, 3, 0},
           {20000, 20000, 1, 0},
           {20000, 20000, 0, 1},
           {20000, 20000, 0, -1},
           {30000, 300, 2, 0},
           {3000, 5, 3000, 0},  // replaced texts outweigh the kept ones
           {10, 3, 2, 0},
       }) {
    std::vector<Member> members;
    for (std::size_t i = 0; i < shape.members; ++i) {
      std::size_t n = shape.order == 0  ? pick(shape.names)
                      : shape.order > 0 ? i % shape.names
                                        : shape.names - 1 - i % shape.names;
      // Runs of the same name, too.
      std::size_t repeat = pick(4) == 0 ? 1 + pick(5) : 1;
      for (std::size_t r = 0; r < repeat; ++r) {
        char number[16];
        std::snprintf(number, sizeof number, "%06zu", n);
        members.push_back(
            {std::string("k") + number, pick(5) != 0,
             std::string(pick(shape.text_bytes + 1), static_cast<char>('a' + pick(26)))});
      }
    }
    EXPECT_EQ(walk(list, members), walk_by_library(members))
        << shape.members << " members of " << shape.names << " names";
  }
  // Distinct names in reverse order, so the greatest, read first, stays
  // first in the buffer however they are sorted; then that name again, and
  // one more. Of these counts, some end right where the list sorts itself
  // while reading, and the greatest name is the last of the sorted ones
  // when it comes again.
  for (int count = 4090; count <= 4200; ++count) {
    std::vector<Member> members;
    for (int i = count; i > 0; --i) {
      char number[16];
      std::snprintf(number, sizeof number, "%05d", i);
      members.push_back({number, true, "old"});
    }
    members.push_back({members.front().name, true, "new"});
    members.push_back({"a", true, "A"});
    std::string walked = walk(list, members);
    ASSERT_EQ(walked, walk_by_library(members)) << count << " names";
  }
}

}  // namespace
