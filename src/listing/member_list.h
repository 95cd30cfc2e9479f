// The members of one JSON object or array as the reader met them, handed
// back in the order the tool walks them.
#ifndef HOTKEY_LISTER_LISTING_MEMBER_LIST_H_
#define HOTKEY_LISTER_LISTING_MEMBER_LIST_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// std::string_view::compare's order, bytes taken unsigned, but a byte at a
// time in place: member names are short, and a call to the library's
// memcmp cost more than comparing them.
inline int compare_names(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// An object's members are walked as a sorted map holds them: in ascending
// byte-wise name order, and of two equal names only the later one, which
// replaced the earlier. An array's elements (and a single value, its one
// element) are walked as they stand. Slots and their strings are reused
// from one clear() to the next, so a steady stream of small objects costs
// no allocation.
template <typename T>
class MemberList {
 public:
  void clear() { count_ = 0; }

  // The slot for an array element or a single value.
  T& add() { return next().value; }

  // The slot for an object member; `name` is swapped out, not copied.
  T& add(std::string& name) {
    Member& member = next();
    member.name.swap(name);
    return member.value;
  }

  // Calls visit(T&) for each member kept, in walking order.
  template <typename Visit>
  void for_each(bool is_object, Visit&& visit) {
    order_.clear();
    for (std::size_t i = 0; i < count_; ++i) order_.push_back(i);
    if (is_object) {
      // Equal names stay in reading order, so the last of a run is the one kept.
      std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
        int by_name = compare_names(members_[a].name, members_[b].name);
        return by_name != 0 ? by_name < 0 : a < b;
      });
    }
    for (std::size_t i = 0; i < order_.size(); ++i) {
      bool replaced =
          is_object && i + 1 < order_.size() &&
          compare_names(members_[order_[i]].name, members_[order_[i + 1]].name) == 0;
      if (!replaced) visit(members_[order_[i]].value);
    }
  }

 private:
  struct Member {
    std::string name;
    T value;
  };

  Member& next() {
    if (count_ == members_.size()) members_.emplace_back();
    return members_[count_++];
  }

  std::vector<Member> members_;  // the first count_ are in use
  std::size_t count_ = 0;
  std::vector<std::size_t> order_;
};

#endif  // HOTKEY_LISTER_LISTING_MEMBER_LIST_H_
