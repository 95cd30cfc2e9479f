// The JSON parser's input: chunks read from a file, or from any other
// source, with a bound on how much of it the parser may hold at once.
#ifndef HOTKEY_LISTER_LISTING_PARSER_INPUT_H_
#define HOTKEY_LISTER_LISTING_PARSER_INPUT_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "listing/run_bound.h"
#include "platform/file.h"
#include "platform/file_reader.h"

// Reads up to `size` bytes into `buffer` and returns how many; 0 only at
// the end of the input. Throws FileError when it cannot.
using ChunkSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// An input adapter for the JSON library's parser, which asks only for
// `char_type` and `get_character()`. Every input goes through this one type
// on purpose: a second adapter type would be a second instantiation of the
// parser, and the tool's own one measurably slower for it. A read error, or
// a run of input past the limits (run_bound.h), throws FileError from
// get_character(): neither can pass for the end of the input.
class ParserInput {
 public:
  using char_type = char;

  // A regular file, opened (platform/file_reader.h).
  explicit ParserInput(FileReader file, ReadLimits limits = {});
  // Whatever `source` reads, `chunk_size` bytes at most at a time.
  ParserInput(ChunkSource source, std::size_t chunk_size, ReadLimits limits = {});

  ParserInput(ParserInput&& other) noexcept;
  ParserInput& operator=(ParserInput&&) = delete;
  ~ParserInput();

  const ReadLimits& limits() const { return source_->bound.limits(); }

  // The next byte, or EOF after the last one.
  std::char_traits<char>::int_type get_character() {
    if (next_ != end_) return std::char_traits<char>::to_int_type(*next_++);
    if (!load_chunk()) return std::char_traits<char>::eof();
    return std::char_traits<char>::to_int_type(*next_++);
  }

  // A file is read in chunks this large, whatever size it reports: as
  // large as the fastest reader found uses, and small enough to stay in the
  // processor's nearer caches while the parser goes through it.
  static constexpr std::size_t kChunkSize = std::size_t{64} << 10;

 private:
  // The bound follows a chunk a piece of this size at a time, just before
  // the parser reads it, so that the piece is still in the nearest cache
  // then.
  static constexpr std::size_t kPieceSize = std::size_t{16} << 10;

  bool load_chunk();

  // What the parser's loop touches is two pointers: the rest lives apart,
  // so the lexer that holds this input stays small.
  struct Source {
    ChunkSource read;
    std::unique_ptr<char[]> buffer;
    std::size_t chunk_size;
    const char* filled = nullptr;  // the end of the bytes read into buffer
    bool at_end = false;
    RunBound bound;
  };

  const char* next_ = nullptr;  // the bytes the parser may read next
  const char* end_ = nullptr;
  std::unique_ptr<Source> source_;
};

#endif  // HOTKEY_LISTER_LISTING_PARSER_INPUT_H_
