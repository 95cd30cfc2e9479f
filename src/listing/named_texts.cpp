#include "listing/named_texts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "listing/copy_bytes.h"
#include "listing/member_list.h"

namespace {

// A tidying up sorts every member: waiting for at least this many new ones
// keeps a stream of short objects from sorting at each member.
constexpr std::size_t kTidyMembers = 4096;
// Nor for this many new bytes: a member's bytes are copied when they are
// given back.
constexpr std::size_t kTidyBytes = std::size_t{1} << 20;
// A list this short is sorted by insertion.
constexpr std::size_t kShort = 32;

// Each member begins with its name's size and its text's size plus one (0
// for a value that is not a string), four bytes each in the machine's
// order: read back with one load, where sizes of varying length cost a
// loop at every comparison of two names.
constexpr std::size_t kSizesBytes = 8;

std::uint32_t get_size(const char* at) {
  std::uint32_t size;
  std::memcpy(&size, at, sizeof size);
  return size;
}

}  // namespace

void NamedTexts::clear() {
  used_ = 0;
  at_.clear();
  sorted_ = 0;
  dead_bytes_ = 0;
  tidy_bytes_ = 0;
}

NamedTexts::Member NamedTexts::member_at(std::uint64_t at) const {
  const char* sizes = bytes_.data() + at;
  std::uint32_t name_size = get_size(sizes);
  std::uint32_t text_code = get_size(sizes + 4);
  Member member;
  member.name = std::string_view(sizes + kSizesBytes, name_size);
  member.is_text = text_code != 0;
  std::uint32_t text_size = member.is_text ? text_code - 1 : 0;
  member.text = std::string_view(sizes + kSizesBytes + name_size, text_size);
  member.end = at + kSizesBytes + name_size + text_size;
  return member;
}

std::string_view NamedTexts::name_at(std::uint64_t at) const {
  const char* sizes = bytes_.data() + at;
  return std::string_view(sizes + kSizesBytes, get_size(sizes));
}

// Makes room for `size` more bytes at used_ and returns where they go.
char* NamedTexts::room(std::size_t size) {
  // Grown by doubling and written in place: appending a member a piece at
  // a time cost a call into the library for each piece.
  if (used_ + size > bytes_.size())
    bytes_.resize(std::max(2 * bytes_.size(), used_ + size));
  char* out = &bytes_[used_];
  used_ += size;
  return out;
}

void NamedTexts::add_name(std::string_view name) {
  if (name.size() >= 0xFFFFFFFF)
    throw std::length_error("a trigger name of 4 GiB or more");
  named_ = used_;
  char* out = room(kSizesBytes + name.size());
  auto size = static_cast<std::uint32_t>(name.size());
  std::memcpy(out, &size, sizeof size);
  copy_bytes(out + kSizesBytes, name.data(), name.size());
}

void NamedTexts::add_value(bool is_text, std::string_view text) {
  if (!is_text) text = {};
  if (text.size() >= 0xFFFFFFFF)
    throw std::length_error("a trigger text of 4 GiB or more");
  std::uint64_t at = named_;
  std::uint32_t code = is_text ? static_cast<std::uint32_t>(text.size() + 1) : 0;
  std::memcpy(&bytes_[at + 4], &code, sizeof code);
  copy_bytes(room(text.size()), text.data(), text.size());
  bool in_order = at_.empty();
  if (!in_order) {
    std::string_view name = name_at(at);
    int by_name = compare_names(name, name_at(at_.back()));
    if (by_name == 0) {
      Member last = member_at(at_.back());
      // The member just read replaces the one before it: where that one
      // ends the bytes, the new one takes its room.
      if (last.end == at) {
        std::memmove(&bytes_[at_.back()], &bytes_[at], used_ - at);
        used_ -= at - at_.back();
      } else {
        dead_bytes_ += last.end - at_.back();
        at_.back() = at;
      }
      return;
    }
    in_order = by_name > 0 && sorted_ == at_.size();
  }
  at_.push_back(at);
  if (in_order) {
    ++sorted_;
    return;
  }
  std::size_t new_members = at_.size() - sorted_;
  std::size_t new_bytes = used_ - tidy_bytes_;
  if (new_members >= std::max(sorted_, kTidyMembers) ||
      new_bytes >= std::max(tidy_bytes_, kTidyBytes)) {
    tidy();
  }
}

// Sorts the members by name and keeps the last of each name. Once the
// bytes of replaced members outweigh those kept, the kept ones are copied
// into a buffer of their own size, in name order.
void NamedTexts::tidy() {
  // Of two equal names the one that begins later in bytes_ was read later:
  // members are appended, one that takes over its predecessor's room takes
  // it from the end, and a copy holds no name twice.
  std::size_t kept = 0;
  if (at_.size() <= kShort) {
    // A short list, as most are: the members up to sorted_ are in order
    // already, and each one read since is put in its place among them, or
    // takes the place of the one of its name, which it replaces.
    kept = sorted_;
    for (std::size_t i = sorted_; i < at_.size(); ++i) {
      std::uint64_t at = at_[i];
      std::string_view name = name_at(at);
      std::size_t j = kept;
      int by_name = 1;
      while (j > 0 && (by_name = compare_names(name_at(at_[j - 1]), name)) > 0) --j;
      if (j > 0 && by_name == 0) {
        dead_bytes_ += member_at(at_[j - 1]).end - at_[j - 1];
        at_[j - 1] = at;
      } else {
        std::move_backward(at_.begin() + static_cast<std::ptrdiff_t>(j),
                           at_.begin() + static_cast<std::ptrdiff_t>(kept),
                           at_.begin() + static_cast<std::ptrdiff_t>(kept + 1));
        at_[j] = at;
        ++kept;
      }
    }
  } else {
    // The members up to sorted_ are in order already: only those read
    // since are sorted, then merged with them.
    auto before = [this](std::uint64_t a, std::uint64_t b) {
      int by_name = compare_names(name_at(a), name_at(b));
      return by_name != 0 ? by_name < 0 : a < b;
    };
    auto tail = at_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    std::sort(tail, at_.end(), before);
    std::inplace_merge(at_.begin(), tail, at_.end(), before);
    for (std::size_t i = 0; i < at_.size(); ++i) {
      if (i + 1 < at_.size() &&
          compare_names(name_at(at_[i]), name_at(at_[i + 1])) == 0) {
        dead_bytes_ += member_at(at_[i]).end - at_[i];
      } else {
        at_[kept++] = at_[i];
      }
    }
  }
  at_.resize(kept);
  sorted_ = kept;
  if (dead_bytes_ != 0 && dead_bytes_ >= used_ - dead_bytes_) {
    std::string copy;
    copy.reserve(used_ - dead_bytes_);
    for (std::uint64_t& at : at_) {
      std::size_t end = member_at(at).end;
      std::uint64_t moved = copy.size();
      copy.append(bytes_, at, end - at);
      at = moved;
    }
    bytes_.swap(copy);
    used_ = bytes_.size();
    dead_bytes_ = 0;
  }
  tidy_bytes_ = used_;
}
