#include "listing/parser_input.h"

#include <algorithm>
#include <utility>

namespace {

ChunkSource reading(FileReader opened) {
  // A ChunkSource is copyable: its copies share the file.
  auto file = std::make_shared<FileReader>(std::move(opened));
  return [file](char* buffer, std::size_t size) { return file->read(buffer, size); };
}

}  // namespace

// Always a whole chunk, whatever size the file reports: a file still being
// written, or on a file system that reports 0, would otherwise be read a
// byte at a time.
ParserInput::ParserInput(FileReader opened, ReadLimits limits)
    : ParserInput(reading(std::move(opened)), kChunkSize, limits) {}

// The buffer is left uninitialised, so the pages a small file never
// reaches cost nothing.
ParserInput::ParserInput(ChunkSource source, std::size_t chunk_size, ReadLimits limits)
    : read_(std::move(source)),
      buffer_(new char[std::max<std::size_t>(chunk_size, 1)]),
      chunk_size_(std::max<std::size_t>(chunk_size, 1)),
      bound_(limits) {}

// Makes the next bytes readable; false at the end of the input.
bool ParserInput::load_chunk() {
  // The parser wants a byte past a limit: it would hold too much.
  if (!bound_.reason().empty()) throw FileError(bound_.reason());
  if (next_ == filled_) {
    if (at_end_) return false;
    std::size_t size = read_(buffer_.get(), chunk_size_);
    if (size == 0) {
      at_end_ = true;
      return false;
    }
    next_ = buffer_.get();
    filled_ = next_ + size;
  }
  std::size_t piece = std::min(kPieceSize, static_cast<std::size_t>(filled_ - next_));
  end_ = next_ + bound_.scan(next_, piece);
  if (next_ == end_) throw FileError(bound_.reason());
  return true;
}
