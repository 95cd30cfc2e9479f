// How much of its input the JSON parser may be made to hold at once.
#ifndef HOTKEY_LISTER_LISTING_RUN_BOUND_H_
#define HOTKEY_LISTER_LISTING_RUN_BOUND_H_

#include <cstddef>
#include <cstdint>
#include <string>

// The parser keeps the raw text of the token it reads: the whole of a
// string, and everything from the start of the last string or number on
// (blank space, brackets, literals). On a syntax error it copies that text
// into its message several times over, each control character as eight
// bytes. These limits bound it. They are the tool's, not the format's: a
// file past them may be valid JSON, and the reason says so. The defaults
// are far above any real model file (strings there reach a few MB, runs
// outside strings a few hundred bytes) and above the odd valid shapes seen
// (a 20 MiB string, 5 MB of pretty-printed booleans), and keep the worst
// input under 512 MiB of memory: a 32 MiB string, then 8 MiB of newlines
// and a wrong byte, peaks near 400 MiB.
//
// kept_bytes bounds what the reader keeps of one file (vtube_file.h): its
// strings and records, and the list's rows. A real model file keeps a few
// KB, the benchmark's 210 MB file about 10 MB, a 1 GB one about 45 MB.
// What is kept takes up to about 1.2 times the count in memory, so beside
// the worst parse error above the tool stays under 512 MiB.
struct ReadLimits {
  std::size_t string_bytes = std::size_t{32} << 20;  // between a string's quotes
  std::size_t run_bytes = std::size_t{8} << 20;      // outside strings, see above
  std::size_t kept_bytes = std::size_t{64} << 20;    // kept of one file
};

// A limit in words: "8 MiB", "3 KiB", "100 bytes".
std::string size_text(std::size_t bytes);

// Follows the input chunk by chunk as the parser will read it, and says
// where the first run that passes a limit would make it pass.
class RunBound {
 public:
  explicit RunBound(ReadLimits limits) : limits_(limits) {}

  const ReadLimits& limits() const { return limits_; }

  // Takes the next `size` bytes of input. Returns how many of them the
  // parser may read: all, or those before the first byte that passes a
  // limit. Once that has happened, every later call returns 0.
  std::size_t scan(const char* bytes, std::size_t size);

  // Why fewer bytes were allowed than given, in plain words; "" before.
  const std::string& reason() const { return reason_; }

 private:
  void scan_piece(const char* bytes, std::size_t size);
  bool odd_backslashes_before(const char* bytes, std::size_t i) const;
  bool open_string(const char* bytes, std::size_t i);
  bool close_string(std::size_t i);
  void end_string(std::size_t i);
  bool follow_number_starts(const char* bytes, std::size_t i, std::size_t stop);
  void place_last_number_start(const char* bytes, std::size_t i, std::size_t end);
  bool end_run(std::uint64_t at);
  void stop_at(std::uint64_t at, std::string reason);

  ReadLimits limits_;
  // Offsets from the start of the input.
  std::uint64_t offset_ = 0;        // of the next chunk's first byte
  std::uint64_t string_start_ = 0;  // of the opening quote of the string being read
  std::uint64_t run_start_ = 0;     // of the run outside strings being read
  std::uint64_t number_end_ = 0;    // of the first byte after the run's leading number
  std::uint64_t passed_at_ = 0;     // of the first byte not allowed
  bool in_string_ = false;
  bool escaped_ = false;  // the chunk's first byte follows an odd run of backslashes
  bool after_number_char_ = false;
  std::string reason_;
};

#endif  // HOTKEY_LISTER_LISTING_RUN_BOUND_H_
