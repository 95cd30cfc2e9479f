// The members of one JSON object whose values are wanted only when they
// are strings, kept as the library's object would keep them.
#ifndef HOTKEY_LISTER_LISTING_NAMED_TEXTS_H_
#define HOTKEY_LISTER_LISTING_NAMED_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One member per name, the last value read for it, walked in ascending
// byte-wise name order, as the library's sorted map holds them. A file can
// repeat a name millions of times or hold millions of names, so what is
// kept is close to the bytes read: each member is its name, its text and
// eight bytes of sizes in one buffer, plus an offset of eight bytes. A member that
// replaces the one just before it takes its room at once; other replaced
// members are dropped, and their room given back, whenever the members
// read since the last tidying up outnumber, or outweigh, those kept then.
class NamedTexts {
 public:
  void clear();

  // A member, in two steps as a reader meets it: its name, kept at once
  // (the reader's own copy of it is overwritten by the value), then its
  // value, the string `text` or, when `is_text` is false, some other value
  // (`text` is then ignored).
  void add_name(std::string_view name);
  void add_value(bool is_text, std::string_view text);

  // Calls visit(bool is_text, std::string_view text) for each member kept,
  // in name order.
  template <typename Visit>
  void for_each(Visit&& visit) {
    if (sorted_ != at_.size()) tidy();
    for (std::uint64_t at : at_) {
      Member member = member_at(at);
      visit(member.is_text, member.text);
    }
  }

  // How many members for_each() will visit.
  std::size_t size() {
    if (sorted_ != at_.size()) tidy();
    return at_.size();
  }

 private:
  struct Member {
    std::string_view name;
    bool is_text;
    std::string_view text;
    std::size_t end;  // where the next member's bytes begin
  };
  Member member_at(std::uint64_t at) const;
  std::string_view name_at(std::uint64_t at) const;  // member_at(at).name, sooner
  char* room(std::size_t size);
  void tidy();

  std::string bytes_;              // each member: sizes, name, text; then room
  std::size_t used_ = 0;           // the bytes of bytes_ in use
  std::vector<std::uint64_t> at_;  // where each member begins, in reading order
                                   // past sorted_
  std::size_t sorted_ = 0;         // at_[0, sorted_) in name order, no name twice
  std::size_t dead_bytes_ = 0;     // in bytes_, of members known replaced
  std::size_t tidy_bytes_ = 0;     // bytes_.size() after the last tidying up
  std::uint64_t named_ = 0;        // where add_name() began the member
};

#endif  // HOTKEY_LISTER_LISTING_NAMED_TEXTS_H_
