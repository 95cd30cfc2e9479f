#include "listing/parser_input.h"

#include <algorithm>
#include <utility>

namespace fs = std::filesystem;

ParserInput::ParserInput(FileReader opened, ReadLimits limits)
    : chunk_size_(kChunkSize), bound_(limits) {
  // A ChunkSource is copyable: its copies share the file.
  auto file = std::make_shared<FileReader>(std::move(opened));
  // Always a whole chunk, whatever size the file reports: a file still being
  // written, or on a file system that reports 0, would otherwise be read a
  // byte at a time. Left uninitialised, so the pages a small file never
  // reaches cost nothing.
  buffer_.reset(new char[chunk_size_]);
  source_ = [file](char* buffer, std::size_t size) { return file->read(buffer, size); };
}

ParserInput::ParserInput(ChunkSource source, std::size_t chunk_size, ReadLimits limits)
    : source_(std::move(source)),
      buffer_(new char[std::max<std::size_t>(chunk_size, 1)]),
      chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      bound_(limits) {}

ParserInput::ParserInput(ParserInput&& other) noexcept
    : next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      source_(std::move(other.source_)),
      buffer_(std::move(other.buffer_)),
      chunk_size_(other.chunk_size_),
      at_end_(other.at_end_),
      bound_(std::move(other.bound_)) {}

ParserInput::~ParserInput() = default;

std::char_traits<char>::int_type ParserInput::next_chunk() {
  if (!load_chunk()) return std::char_traits<char>::eof();
  return std::char_traits<char>::to_int_type(*next_++);
}

// Makes the next bytes readable; false at the end of the input.
bool ParserInput::load_chunk() {
  // The parser wants a byte past a limit: it would hold too much.
  if (!bound_.reason().empty()) throw FileError(bound_.reason());
  if (at_end_) return false;
  std::size_t size = source_(buffer_.get(), chunk_size_);
  if (size == 0) {
    at_end_ = true;
    return false;
  }
  next_ = buffer_.get();
  end_ = next_ + bound_.scan(next_, size);
  if (next_ == end_) throw FileError(bound_.reason());
  return true;
}
