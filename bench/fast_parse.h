// The fastest way found to drive the JSON parser the tool must use over one
// file: read(2) into one 64 KiB buffer, the bytes handed to the parser
// through a minimal input (a pointer pair and a refill), events to a handler
// that keeps nothing. What the floors parse with; nothing here comes from
// the tool's own input code.
#ifndef HOTKEY_LISTER_BENCH_FAST_PARSE_H_
#define HOTKEY_LISTER_BENCH_FAST_PARSE_H_

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "discard.h"

namespace fast_parse {

constexpr std::size_t kBufferSize = std::size_t{64} << 10;

struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An open file and the buffer its bytes are read into.
struct Source {
  int fd = -1;
  char* buffer = nullptr;
};

// Reads the next bytes into the buffer; [*next, *end) is empty at the end.
// Kept out of line, so the parser's per-byte path stays small enough for
// the compiler to inline (inlined, it cost 13% more instructions).
[[gnu::noinline]] inline void refill(const Source& source, const char** next,
                                     const char** end) {
  ssize_t got;
  do got = ::read(source.fd, source.buffer, kBufferSize);
  while (got < 0 && errno == EINTR);
  if (got < 0) throw ReadError(std::strerror(errno));
  *next = source.buffer;
  *end = source.buffer + got;
}

// The parser's own input interface, `char_type` and `get_character()`, as
// its detail namespace has it in 3.11. The public sax_parse() takes only the
// library's adapters; the cheapest of them for a file read in chunks is one
// over an input iterator, which compares twice per byte (with the end, and
// with the end of the buffer): 2% more instructions than this.
static_assert(
    NLOHMANN_JSON_VERSION_MAJOR == 3 && NLOHMANN_JSON_VERSION_MINOR == 11,
    "the floors drive nlohmann_json 3.11's parser through its detail namespace");

class Input {
 public:
  using char_type = char;
  explicit Input(const Source* source) : source_(source) {}
  std::char_traits<char>::int_type get_character() {
    if (next_ != end_) return std::char_traits<char>::to_int_type(*next_++);
    refill(*source_, &next_, &end_);
    if (next_ == end_) return std::char_traits<char>::eof();
    return std::char_traits<char>::to_int_type(*next_++);
  }

 private:
  const Source* source_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

// Parses the file open in `source` to its end. False when it is not JSON;
// ReadError when it cannot be read.
inline bool parse(const Source& source) {
  using Parser = nlohmann::detail::parser<nlohmann::json, Input>;
  Discard handler;
  return Parser(Input(&source), /*cb=*/nullptr, /*allow_exceptions_=*/true,
                /*skip_comments=*/false)
      .sax_parse(&handler, /*strict=*/false);
}

}  // namespace fast_parse

#endif  // HOTKEY_LISTER_BENCH_FAST_PARSE_H_
