// An object's members as a sorted map holds them: in ascending byte-wise
// name order (bytes unsigned, as std::string's compare takes them), one per
// name, the last read of a name winning.
#ifndef HOTKEY_LISTER_LISTING_NAME_ORDER_H_
#define HOTKEY_LISTER_LISTING_NAME_ORDER_H_

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// Most objects read are a few members already in name order: those are
// appended and stay sorted, and a name read again then replaces its member
// where it stands. Only an object read out of order is sorted, when it is
// put in order.
// std::string_view::compare's order, bytes taken unsigned, compared in
// place: member names are short, and a call into the library's memcmp for
// each name read cost 1.7% of a run on large files.
inline int compare_names(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

template <typename T>
struct NamedMembers {
  std::vector<std::pair<std::string, T>> members;
  bool sorted = true;  // members in name order, no name twice
};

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
    auto at = std::lower_bound(members.begin(), members.end(), name,
                               [](const std::pair<std::string, T>& member,
                                  std::string_view n) { return member.first < n; });
    if (at->first == name) return at->second;
    object.sorted = false;
  }
  members.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                       std::forward_as_tuple());
  return members.back().second;
}

// Leaves the members in name order, one per name.
template <typename T>
void put_in_name_order(NamedMembers<T>& object) {
  if (object.sorted) return;
  auto& members = object.members;
  auto by_name = [](const std::pair<std::string, T>& a,
                    const std::pair<std::string, T>& b) { return a.first < b.first; };
  // Stable: of equal names, the last read stays the last of its run. A
  // short object, as most are, is sorted in place: std::stable_sort takes
  // a buffer from the heap for each.
  constexpr std::size_t kShort = 16;
  if (members.size() <= kShort) {
    for (auto it = members.begin(); it != members.end(); ++it) {
      std::rotate(std::upper_bound(members.begin(), it, *it, by_name), it, std::next(it));
    }
  } else {
    std::stable_sort(members.begin(), members.end(), by_name);
  }
  auto kept = members.begin();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (std::next(it) != members.end() && std::next(it)->first == it->first) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  members.erase(kept, members.end());
  object.sorted = true;
}

#endif  // HOTKEY_LISTER_LISTING_NAME_ORDER_H_
