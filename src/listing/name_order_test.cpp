#include "listing/name_order.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Member = std::pair<std::string, std::string>;

// "value," for each member, in the order the object is walked.
std::string walk(NamedMembers<std::string>& object, const std::vector<Member>& members) {
  clear(object);
  for (const Member& member : members) add_member(object, member.first) = member.second;
  std::string walked;
  const std::string* last = nullptr;
  visit_in_name_order(object, [&](const std::string& name, std::string& value) {
    if (last) {
      EXPECT_LT(*last, name) << "names out of order or given twice";
    }
    last = &name;
    walked += value + ",";
  });
  return walked;
}

// The same members as a JSON object, walked as the library's object holds
// them.
std::string walk_by_library(const std::vector<Member>& members) {
  std::string json = "{";
  for (const Member& member : members) {
    if (json.size() > 1) json += ",";
    json +=
        nlohmann::json(member.first).dump() + ":" + nlohmann::json(member.second).dump();
  }
  std::string walked;
  const nlohmann::json object = nlohmann::json::parse(json + "}");
  for (const auto& item : object.items()) walked += item.value().get<std::string>() + ",";
  return walked;
}

TEST(NameOrder, NameOrderTheLastValueOfANameWinning) {
  const std::string long_a = std::string(40, 'n') + "a";  // past any inline room
  const std::string long_b = std::string(40, 'n') + "b";
  struct Case {
    std::vector<Member> members;
    std::string walked;
  };
  for (const Case& c : std::vector<Case>{
           {{}, ""},
           {{{"b", "B"}, {"a", "A"}}, "A,B,"},
           {{{"k2", "2"}, {"k10", "10"}}, "10,2,"},
           // A name before every longer name it begins.
           {{{"ab", "AB"}, {"a", "A"}, {"abc", "ABC"}}, "A,AB,ABC,"},
           // Bytes compare unsigned: non-ASCII names after all ASCII ones.
           {{{"\xC3\xA9", "E"}, {"z", "Z"}, {"A", "a"}}, "a,Z,E,"},
           {{{"\xC3\xA9", "E"}, {"z", "Z"}}, "Z,E,"},
           {{{"k", "old"}, {"k", "new"}}, "new,"},
           // A name read again while the members are in order, and again
           // once they are not.
           {{{"a", "1"}, {"b", "B"}, {"a", "2"}}, "2,B,"},
           {{{"k", "1"}, {"j", "J"}, {"k", "2"}, {"k", "3"}, {"a", "A"}}, "A,J,3,"},
           {{{"b", "1"}, {"a", "A"}, {"c", "C"}, {"b", "2"}, {"a", "A2"}}, "A2,2,C,"},
           {{{"", "empty"}, {"", "later"}}, "later,"},
           {{{long_b, "old"}, {long_a, "A"}, {long_b, std::string(30, 'x')}},
            "A," + std::string(30, 'x') + ","},
           {{{std::string("a\0", 2), "0"}, {"a", "1"}}, "1,0,"},
       }) {
    NamedMembers<std::string> object;
    EXPECT_EQ(walk(object, c.members), c.walked);
    EXPECT_EQ(walk_by_library(c.members), c.walked);  // the cases agree with the library
  }
}

// One object reused, as the reader reuses it, over generated members: few
// names and many, short and past any inline room, sharing long beginnings,
// repeated back to back and far apart, in order, in reverse and at random,
// with values short and long.
TEST(NameOrder, AgreesWithTheLibraryOverGeneratedObjects) {
  std::mt19937_64 rng(20270102);
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  struct Shape {
    std::size_t members, names, prefix;
    int order;  // 0 random, 1 ascending, -1 descending names
  };
  NamedMembers<std::string> object;
  for (int round = 0; round < 3; ++round) {
    for (const Shape& shape : std::vector<Shape>{
             {2000, 7, 0, 0},
             {2000, 7, 30, 0},
             {2000, 2000, 20, 0},
             {2000, 300, 0, 1},
             {2000, 300, 25, -1},
             {10, 3, 18, 0},
             {3, 3, 0, 1},
             {1, 1, 40, 0},
         }) {
      std::vector<Member> members;
      for (std::size_t i = 0; i < shape.members; ++i) {
        std::size_t n = shape.order == 0  ? pick(shape.names)
                        : shape.order > 0 ? i % shape.names
                                          : shape.names - 1 - i % shape.names;
        std::size_t repeat = pick(4) == 0 ? 1 + pick(5) : 1;
        for (std::size_t r = 0; r < repeat; ++r) {
          // Names that differ only past their long shared beginning, some
          // in bytes of 0x80 and over.
          std::string name(shape.prefix, 'p');
          name += std::to_string(n);
          if (n % 3 == 0) name += "\xE6\x97\xA5";
          members.push_back({name, std::string(pick(4) == 0 ? 20 + pick(30) : pick(3),
                                               static_cast<char>('a' + pick(26)))});
        }
      }
      EXPECT_EQ(walk(object, members), walk_by_library(members))
          << shape.members << " members of " << shape.names << " names, round " << round;
    }
  }
}

}  // namespace
