#include "platform/file_reader.h"

#include <algorithm>
#include <utility>

namespace fs = std::filesystem;

FileReader::FileReader(const fs::path& path, ReadLimits limits) : bound_(limits) {
  std::uint64_t size = 0;
  file_ = open_file(path, &size);
  // No larger than the file needs (one more byte sees its end in one read),
  // and left uninitialised: most vtube files are far smaller than a chunk.
  chunk_size_ = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size + 1));
  try {
    buffer_.reset(new char[chunk_size_]);
  } catch (...) {
    close_file(file_);
    throw;
  }
}

FileReader::FileReader(std::string_view bytes, ReadLimits limits, std::size_t chunk_size)
    : chunk_size_(std::max<std::size_t>(chunk_size, 1)), bytes_(bytes), bound_(limits) {}

FileReader FileReader::over_bytes(std::string_view bytes, ReadLimits limits,
                                  std::size_t chunk_size) {
  return FileReader(bytes, limits, chunk_size);
}

FileReader::FileReader(FileReader&& other) noexcept
    : next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      file_(std::exchange(other.file_, kNoFile)),
      buffer_(std::move(other.buffer_)),
      chunk_size_(other.chunk_size_),
      bytes_(std::exchange(other.bytes_, {})),
      at_end_(other.at_end_),
      bound_(std::move(other.bound_)) {}

FileReader::~FileReader() {
  if (file_ != kNoFile) close_file(file_);
}

std::char_traits<char>::int_type FileReader::next_chunk() {
  if (!load_chunk()) return std::char_traits<char>::eof();
  return std::char_traits<char>::to_int_type(*next_++);
}

// Makes the next bytes readable; false at the end of the input.
bool FileReader::load_chunk() {
  // The parser wants a byte past a limit: it would hold too much.
  if (!bound_.reason().empty()) throw FileError(bound_.reason());
  if (at_end_) return false;
  const char* chunk = nullptr;
  std::size_t size = 0;
  if (file_ != kNoFile) {
    chunk = buffer_.get();
    size = read_file(file_, buffer_.get(), chunk_size_);
  } else {
    chunk = bytes_.data();
    size = std::min(chunk_size_, bytes_.size());
    bytes_.remove_prefix(size);
  }
  if (size == 0) {
    at_end_ = true;
    return false;
  }
  next_ = chunk;
  end_ = chunk + bound_.scan(chunk, size);
  if (next_ == end_) throw FileError(bound_.reason());
  return true;
}
