// An ordered list of texts held in one buffer.
#ifndef HOTKEY_LISTER_LISTING_TEXT_LIST_H_
#define HOTKEY_LISTER_LISTING_TEXT_LIST_H_

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "listing/copy_bytes.h"

// A text costs its bytes and one offset: a hotkey can hold millions of
// empty triggers, where a std::string each would cost 32 bytes apiece
// before its first byte. clear() keeps the room for the next list.
class TextList {
 public:
  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) push_back(text);
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The bytes of all texts together.
  std::size_t bytes() const { return used_; }

  std::string_view operator[](std::size_t i) const {
    std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }

  void reserve(std::size_t texts) { ends_.reserve(texts); }
  void push_back(std::string_view text) {
    // Grown by doubling and written in place: std::string::append is a
    // call into the library for every text.
    if (used_ + text.size() > bytes_.size()) {
      bytes_.resize(std::max(2 * bytes_.size(), used_ + text.size()));
    }
    copy_bytes(&bytes_[used_], text.data(), text.size());
    used_ += text.size();
    ends_.push_back(used_);
  }
  void clear() {
    used_ = 0;
    ends_.clear();
  }

  friend bool operator==(const TextList& a, const TextList& b) {
    return a.ends_ == b.ends_ && std::string_view(a.bytes_).substr(0, a.used_) ==
                                     std::string_view(b.bytes_).substr(0, b.used_);
  }
  friend bool operator!=(const TextList& a, const TextList& b) { return !(a == b); }

  // Iteration yields each text as a std::string_view.
  class const_iterator {
   public:
    const_iterator(const TextList* list, std::size_t i) : list_(list), i_(i) {}
    std::string_view operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const const_iterator& other) const { return i_ != other.i_; }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    const TextList* list_;
    std::size_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

 private:
  std::string bytes_;              // the texts one after another, then room
  std::size_t used_ = 0;           // the bytes of bytes_ in use
  std::vector<std::size_t> ends_;  // where each text ends in bytes_
};

#endif  // HOTKEY_LISTER_LISTING_TEXT_LIST_H_
