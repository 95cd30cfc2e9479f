// The JSON parser's input: a regular file read in large chunks, or bytes in
// memory, with a bound on how much of it the parser may hold at once.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_READER_H_
#define HOTKEY_LISTER_PLATFORM_FILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/run_bound.h"

// An input adapter for the JSON library's parser, which asks only for
// `char_type` and `get_character()`. It reads either
// - a regular file, links followed. Any other kind of entry is refused
//   without being opened, so a FIFO or a device can neither block nor flood
//   the reader; or
// - bytes in memory (tests, the fuzz check). They go through this same type
//   on purpose: a second adapter type would be a second instantiation of the
//   parser, and the tool's own one measurably slower for it.
// A read error, or a run of input past the limits (run_bound.h), throws
// FileError from get_character(): neither can pass for the end of the input.
class FileReader {
 public:
  using char_type = char;

  explicit FileReader(const std::filesystem::path& path,
                      ReadLimits limits = {});  // throws FileError

  // `bytes` must outlive the reader. They are handed on `chunk_size` at a
  // time, as a file's would be read, so tests can cross chunk boundaries.
  static FileReader over_bytes(std::string_view bytes, ReadLimits limits = {},
                               std::size_t chunk_size = kChunkSize);

  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&&) = delete;
  ~FileReader();

  // The next byte, or EOF after the last one.
  std::char_traits<char>::int_type get_character() {
    if (next_ != end_) return std::char_traits<char>::to_int_type(*next_++);
    return next_chunk();
  }

  // Reads are this large; a buffer is no larger than its file needs.
  static constexpr std::size_t kChunkSize = std::size_t{1} << 20;

 private:
  FileReader(std::string_view bytes, ReadLimits limits, std::size_t chunk_size);
  std::char_traits<char>::int_type next_chunk();
  bool load_chunk();

  // One of each per platform: file_reader_posix.cpp, file_reader_windows.cpp.
  // A file is a handle or descriptor; kNoFile is none on either platform.
  static constexpr std::intptr_t kNoFile = -1;
  // Opens a regular file and tells its size; refuses anything else.
  static std::intptr_t open_file(const std::filesystem::path& path, std::uint64_t* size);
  // Up to `size` bytes; 0 only at the end of the file.
  static std::size_t read_file(std::intptr_t file, char* buffer, std::size_t size);
  static void close_file(std::intptr_t file);

  const char* next_ = nullptr;  // the bytes the parser may read next
  const char* end_ = nullptr;
  std::intptr_t file_ = kNoFile;
  std::unique_ptr<char[]> buffer_;  // a file's chunk
  std::size_t chunk_size_ = kChunkSize;
  std::string_view bytes_;  // bytes in memory not yet handed on
  bool at_end_ = false;
  RunBound bound_;
};

#endif  // HOTKEY_LISTER_PLATFORM_FILE_READER_H_
