// An object's members as a sorted map holds them: in ascending byte-wise
// name order (bytes unsigned, as std::string's compare takes them), one per
// name, the last read of a name winning.
#ifndef HOTKEY_LISTER_LISTING_NAME_ORDER_H_
#define HOTKEY_LISTER_LISTING_NAME_ORDER_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// std::string_view::compare's order, bytes taken unsigned, compared in
// place: member names are short, and a call into the library's memcmp for
// each name compared cost 1.7% of a run on large files.
inline int compare_names(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Most objects read are a few members already in name order: those are
// appended and stay sorted, and a name read again then replaces its member
// where it stands. An object read out of order is walked through an order
// of its members' places, sorted when it is walked: the members stay where
// they were read.
template <typename T>
struct NamedMembers {
  std::vector<std::pair<std::string, T>> members;
  bool sorted = true;                // members in name order, no name twice
  std::vector<std::uint32_t> order;  // room for the walk, kept from object to object
};

// What a member costs beside its name's and value's own room: its place in
// the vector, in the walk's order, and in the buffer that sorts it.
template <typename T>
constexpr std::size_t kMemberBytes = sizeof(std::pair<std::string, T>) +
                                     2 * sizeof(std::uint32_t);

template <typename T>
void clear(NamedMembers<T>& object) {
  object.members.clear();
  object.sorted = true;
}

// The member of `name` to hold the value just read: a new one, or the one
// of that name it replaces, whose old value the caller overwrites. Valid
// until the next call.
template <typename T>
T& add_member(NamedMembers<T>& object, std::string_view name) {
  auto& members = object.members;
  int by_name = members.empty() ? 1 : compare_names(name, members.back().first);
  if (by_name == 0) return members.back().second;
  if (object.sorted && by_name < 0) {
    auto at =
        std::lower_bound(members.begin(), members.end(), name,
                         [](const std::pair<std::string, T>& member, std::string_view n) {
                           return compare_names(member.first, n) < 0;
                         });
    if (compare_names(at->first, name) == 0) return at->second;
    object.sorted = false;
  }
  members.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                       std::forward_as_tuple());
  return members.back().second;
}

// Calls visit(name, value) for each member in name order, once per name,
// with the value read last.
template <typename T, typename Visit>
void visit_in_name_order(NamedMembers<T>& object, Visit visit) {
  auto& members = object.members;
  if (object.sorted) {
    for (auto& member : members) visit(member.first, member.second);
    return;
  }
  auto& order = object.order;
  order.resize(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  auto before = [&members](std::uint32_t a, std::uint32_t b) {
    return compare_names(members[a].first, members[b].first) < 0;
  };
  // Stable: of equal names, the last read stays the last of its run. A
  // short object, as most are, is sorted in place: std::stable_sort takes
  // a buffer from the heap for each.
  constexpr std::size_t kShort = 16;
  if (order.size() <= kShort) {
    for (std::size_t i = 1; i < order.size(); ++i) {
      std::uint32_t place = order[i];
      std::size_t j = i;
      for (; j > 0 && before(place, order[j - 1]); --j) order[j] = order[j - 1];
      order[j] = place;
    }
  } else {
    std::stable_sort(order.begin(), order.end(), before);
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    auto& member = members[order[k]];
    if (k + 1 < order.size() &&
        compare_names(members[order[k + 1]].first, member.first) == 0)
      continue;
    visit(member.first, member.second);
  }
}

#endif  // HOTKEY_LISTER_LISTING_NAME_ORDER_H_
