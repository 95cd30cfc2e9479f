/*
 * Checks the walking order of MemberList by filling a list, joining the visited values with commas
 * and comparing the string. Objects get a fresh list per case, while the array test keeps one list
 * across walks so that leftovers would show.
 */
#include "listing/member_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Member {
  std::string name;  // empty: an array element
  std::string value;
};

std::string walk(MemberList<std::string>& list, const std::vector<Member>& members,
                 bool is_object) {
  list.clear();
  // Copied per pass because add(name) swaps the string away, and the case's members are const.
  for (Member member : members) {
    std::string& slot = is_object ? list.add(member.name) : list.add();
    // A reused slot still holds its previous value, so it must be overwritten.
    slot = member.value;
  }
  std::string walked;
  list.for_each(is_object, [&walked](std::string& value) { walked += value + ","; });
  return walked;
}

TEST(MemberList, ObjectsInNameOrderTheLaterOfEqualNamesWinning) {
  struct Case {
    std::vector<Member> members;
    std::string walked;
  };
  std::vector<Member> twenty;
  std::string twenty_walked;
  // Read as t=19 down to a=0, so sorting must reverse the whole list to give 0 to 19.
  for (int i = 19; i >= 0; --i) {
    twenty.push_back({std::string(1, static_cast<char>('a' + i)), std::to_string(i)});
  }
  for (int i = 0; i < 20; ++i) twenty_walked += std::to_string(i) + ",";
  // With k three times, the sorted indices are 4, 1, 0, 2, 3; 0 and 2 precede an equal name and
  // are skipped, leaving A,J,3.
  for (const Case& c : std::vector<Case>{
           {{}, ""},
           {{{"b", "B"}, {"a", "A"}}, "A,B,"},
           {{{"k2", "2"}, {"k10", "10"}}, "10,2,"},
           // A name before every longer name it begins.
           {{{"ab", "AB"}, {"a", "A"}, {"abc", "ABC"}}, "A,AB,ABC,"},
           // Bytes compare unsigned: non-ASCII names after all ASCII ones.
           {{{"\xC3\xA9", "E"}, {"z", "Z"}, {"A", "a"}}, "a,Z,E,"},
           {{{"k", "old"}, {"k", "new"}}, "new,"},
           {{{"k", "1"}, {"j", "J"}, {"k", "2"}, {"k", "3"}, {"a", "A"}}, "A,J,3,"},
           {{{"", "empty"}, {"", "later"}}, "later,"},
           {twenty, twenty_walked},
       }) {
    MemberList<std::string> list;
    EXPECT_EQ(walk(list, c.members, /*is_object=*/true), c.walked);
  }
}

TEST(MemberList, ArraysAsTheyStandAndSlotsReused) {
  MemberList<std::string> list;
  EXPECT_EQ(walk(list, {{"", "b"}, {"", "a"}, {"", "b"}}, false), "b,a,b,");
  // A shorter list after a longer one walks only its own members.
  EXPECT_EQ(walk(list, {{"y", "1"}}, true), "1,");
  EXPECT_EQ(walk(list, {}, false), "");
}

}  // namespace
