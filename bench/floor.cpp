// bench-floor: the fastest way found to drive the JSON parser over the
// files the tool reads. It walks and selects the working folder's entries
// exactly as the tool does, reads each selected file with read(2) into one
// 64 KiB buffer, hands the bytes to the parser through a minimal input and
// a handler that keeps nothing, and writes nothing. It owes nothing to the
// tool's own input code, so the tool's time over this one's is the price
// of everything the tool does beyond parsing, its input included.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "discard.h"
#include "driver/scan.h"

namespace {

namespace fs = std::filesystem;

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
[[gnu::noinline]] void refill(const Source& source, const char** next, const char** end) {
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
    "the floor drives nlohmann_json 3.11's parser through its detail namespace");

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

bool parse(const Source& source, Discard& handler) {
  using Parser = nlohmann::detail::parser<nlohmann::json, Input>;
  return Parser(Input(&source), /*cb=*/nullptr, /*allow_exceptions_=*/true,
                /*skip_comments=*/false)
      .sax_parse(&handler, /*strict=*/false);
}

}  // namespace

int main() {
  static char buffer[kBufferSize];
  int failures = 0;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      if (!is_vtube_file_name(entry.path())) continue;
      std::string reason = "not JSON";
      Source source{::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC), buffer};
      if (source.fd < 0) {
        reason = std::strerror(errno);
      } else {
        try {
          Discard handler;
          bool parsed = parse(source, handler);
          ::close(source.fd);
          if (parsed) continue;
        } catch (const ReadError& e) {
          ::close(source.fd);
          reason = e.what();
        }
      }
      std::cerr << "bench-floor: cannot read " << entry.path().filename().string() << ": "
                << reason << '\n';
      ++failures;
    }
  } catch (const std::exception& e) {
    std::cerr << "bench-floor: " << e.what() << '\n';
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
