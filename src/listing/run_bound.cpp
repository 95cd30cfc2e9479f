#include "listing/run_bound.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// number_end_ while the run's leading number goes on.
constexpr std::uint64_t kOpen = std::numeric_limits<std::uint64_t>::max();

// What a byte outside strings means for the parser's runs. The parser
// starts a new token text at a quote and at a minus sign or digit that
// begins a number; a byte that may continue a number does not begin one.
enum Class : unsigned char { kOther, kInNumber, kStartsNumber };

constexpr std::array<Class, 256> make_classes() {
  std::array<Class, 256> classes{};
  for (unsigned c = '0'; c <= '9'; ++c) classes[c] = kStartsNumber;
  classes['-'] = kStartsNumber;
  classes['+'] = kInNumber;
  classes['.'] = kInNumber;
  classes['e'] = kInNumber;
  classes['E'] = kInNumber;
  return classes;
}

constexpr std::array<Class, 256> kClasses = make_classes();

// Whether [bytes, bytes + size) holds an odd number of quotes, escaped or
// not. This is the one pass over every byte read, so it keeps nothing but
// a parity; everything else the bound needs is found from the few quotes
// and backslashes around it. The parities are kept in 32 lanes, a byte
// each, which the compiler turns into vector instructions on its own (at
// -O2, two 16-byte compares a step on x86-64): within 0.3% of the
// instructions of a whole run of hand-written SSE2 and AVX2, where one
// parity for every byte cost 8.5% more.
bool odd_quote_count(const char* bytes, std::size_t size) {
  constexpr std::size_t kLanes = 32;
  unsigned char lanes[kLanes] = {};
  std::size_t k = 0;
  for (; k + kLanes <= size; k += kLanes) {
    for (std::size_t j = 0; j < kLanes; ++j)
      lanes[j] ^= static_cast<unsigned char>(0 - (bytes[k + j] == '"'));
  }
  unsigned char odd = 0;
  for (unsigned char lane : lanes) odd ^= lane;
  for (; k < size; ++k) odd ^= static_cast<unsigned char>(bytes[k] == '"');
  return (odd & 1) != 0;
}

// The offset of the last quote in [bytes, bytes + size), or size if none.
std::size_t last_quote(const char* bytes, std::size_t size) {
  std::size_t k = size;
  while (k > 0) {
    if (bytes[--k] == '"') return k;
  }
  return size;
}

// What follows a reason: a limit passed is no fault of the file's.
constexpr const char* kToolsLimit =
    ", more than this tool reads (its limit, not an error in the file)";

}  // namespace

std::string size_text(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::size_t RunBound::scan(const char* bytes, std::size_t size) {
  if (!reason_.empty()) return 0;
  std::uint64_t begin = offset_;
  // A run that begins within a piece no longer than the limits cannot pass
  // them before the piece ends: only the run going on at its start can.
  std::size_t piece =
      std::max<std::size_t>(1, std::min(limits_.string_bytes, limits_.run_bytes));
  for (std::size_t done = 0; done < size && reason_.empty();) {
    std::size_t n = std::min(piece, size - done);
    scan_piece(bytes + done, n);
    done += n;
  }
  // Every earlier piece ended within the limits, so the first byte not
  // allowed lies in this chunk.
  return reason_.empty() ? size : static_cast<std::size_t>(passed_at_ - begin);
}

// The quotes that open and close strings are all this needs to see: the
// first one ends the run going on at the piece's start, the last one
// begins the run going on at its end, and their number says whether the
// piece ends inside a string.
void RunBound::scan_piece(const char* bytes, std::size_t size) {
  const char* stop = bytes + size;
  std::size_t first = size;  // the first quote that is not escaped
  for (const char* p = bytes;
       (p = static_cast<const char*>(
            std::memchr(p, '"', static_cast<std::size_t>(stop - p)))) != nullptr;
       ++p) {
    if (!odd_backslashes_before(bytes, static_cast<std::size_t>(p - bytes))) {
      first = static_cast<std::size_t>(p - bytes);
      break;
    }
  }
  std::size_t last = size;  // and the last one
  bool odd = false;         // whether there is an odd number of them
  if (first != size) {
    // Found by `first` at the latest, so some quote is always there.
    for (last = last_quote(bytes, size); odd_backslashes_before(bytes, last);) {
      last = last_quote(bytes, last);
    }
    // A quote is escaped only at the end of an odd run of backslashes (one
    // at the piece's start by the run that ended the piece before).
    odd = odd_quote_count(bytes, size);
    if (escaped_ && bytes[0] == '"') odd = !odd;
    for (const char* p = bytes;
         (p = static_cast<const char*>(
              std::memchr(p, '\\', static_cast<std::size_t>(stop - p)))) != nullptr;) {
      while (p != stop && *p == '\\') ++p;
      if (p == stop) break;
      if (*p == '"' &&
          odd_backslashes_before(bytes, static_cast<std::size_t>(p - bytes))) {
        odd = !odd;
      }
      ++p;
    }
  }
  bool ends_in_string = in_string_ != odd;
  std::uint64_t end = offset_ + size;
  if (first == size) {
    // The run going on at the start goes on past the end.
    if (in_string_) {
      if (end - (string_start_ + 1) > limits_.string_bytes) {
        stop_at(string_start_ + 1 + limits_.string_bytes,
                "a string longer than " + size_text(limits_.string_bytes) + kToolsLimit);
      }
    } else if (end - run_start_ > limits_.run_bytes) {
      if (follow_number_starts(bytes, 0, size)) end_run(end);
    } else {
      place_last_number_start(bytes, 0, size);
    }
  } else if (in_string_ ? close_string(first) : open_string(bytes, first)) {
    in_string_ = ends_in_string;
    if (in_string_) {
      string_start_ = offset_ + last;
    } else {
      end_string(last);
      place_last_number_start(bytes, last + 1, size);
    }
  }
  escaped_ = odd_backslashes_before(bytes, size);
  offset_ = end;
}

// Whether bytes[i] follows an odd run of backslashes, which escapes it in a
// string. A run reaching back to the chunk's start goes on in the last one.
bool RunBound::odd_backslashes_before(const char* bytes, std::size_t i) const {
  std::size_t k = i;
  while (k > 0 && bytes[k - 1] == '\\') --k;
  return (((i - k) & 1) == 1) != (k == 0 && escaped_);
}

// An opening quote at bytes[i], the piece's first, ends the run outside
// strings that began at run_start_. Returns false when that run passed its
// limit. Only a run long enough to do so is followed byte by byte, to see
// whether a number began a new one in time.
bool RunBound::open_string(const char* bytes, std::size_t i) {
  std::uint64_t at = offset_ + i;
  if (at - run_start_ > limits_.run_bytes &&
      (!follow_number_starts(bytes, 0, i) || end_run(at))) {
    return false;
  }
  return true;
}

// A closing quote at bytes[i]. Returns false when the string passed its limit.
bool RunBound::close_string(std::size_t i) {
  std::uint64_t at = offset_ + i;
  if (at - (string_start_ + 1) > limits_.string_bytes) {
    stop_at(string_start_ + 1 + limits_.string_bytes,
            "a string longer than " + size_text(limits_.string_bytes) + kToolsLimit);
    return false;
  }
  return true;
}

// A run outside strings begins after the closing quote at bytes[i].
void RunBound::end_string(std::size_t i) {
  run_start_ = offset_ + i + 1;
  number_end_ = run_start_;  // the run does not begin with a number
  after_number_char_ = false;
}

// Follows bytes[i, stop), which hold no quote, byte by byte: every number
// start begins a new run. Returns false when a run passed its limit.
bool RunBound::follow_number_starts(const char* bytes, std::size_t i, std::size_t stop) {
  for (; i < stop; ++i) {
    Class c = kClasses[static_cast<unsigned char>(bytes[i])];
    bool number_char = c != kOther;
    if (number_char == after_number_char_) continue;
    after_number_char_ = number_char;
    std::uint64_t at = offset_ + i;
    if (c == kStartsNumber) {
      if (end_run(at)) return false;
      run_start_ = at;
      number_end_ = kOpen;
    } else if (!number_char && number_end_ == kOpen) {
      number_end_ = at;
    }
  }
  return true;
}

// Where the run stands after bytes[i, end), which hold no quote and cannot
// pass the limit: its last number start is found from the end backwards.
void RunBound::place_last_number_start(const char* bytes, std::size_t i,
                                       std::size_t end) {
  if (i == end) return;
  auto in_number = [bytes](std::size_t k) {
    return kClasses[static_cast<unsigned char>(bytes[k])] != kOther;
  };
  std::size_t start = end;
  for (std::size_t k = end; k > i;) {
    --k;
    bool after_number = k > i ? in_number(k - 1) : after_number_char_;
    if (kClasses[static_cast<unsigned char>(bytes[k])] == kStartsNumber &&
        !after_number) {
      start = k;
      break;
    }
  }
  std::size_t from = i;
  if (start != end) {
    run_start_ = offset_ + start;
    number_end_ = kOpen;
    from = start;
  }
  if (number_end_ == kOpen) {
    while (from < end && in_number(from)) ++from;
    if (from < end) number_end_ = offset_ + from;
  }
  after_number_char_ = in_number(end - 1);
}

// The run outside strings ends before the byte at `at`. Returns whether it
// passed its limit.
bool RunBound::end_run(std::uint64_t at) {
  if (at - run_start_ <= limits_.run_bytes) return false;
  std::uint64_t passed = run_start_ + limits_.run_bytes;
  if (passed < number_end_) {
    stop_at(passed, "a number longer than " + size_text(limits_.run_bytes) + kToolsLimit);
  } else {
    stop_at(passed,
            "more than " + size_text(limits_.run_bytes) +
                " of blank space, brackets and literals without a string or number" +
                kToolsLimit);
  }
  return true;
}

void RunBound::stop_at(std::uint64_t at, std::string reason) {
  passed_at_ = at;
  reason_ = std::move(reason);
}
