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

ParserInput::ParserInput(ChunkSource source, std::size_t chunk_size, ReadLimits limits)
    : source_(new Source{std::move(source), nullptr, std::max<std::size_t>(chunk_size, 1),
                         nullptr, false, RunBound(limits)}) {
  // Left uninitialised, so the pages a small file never reaches cost
  // nothing.
  source_->buffer.reset(new char[source_->chunk_size]);
}

ParserInput::ParserInput(ParserInput&& other) noexcept
    : next_(std::exchange(other.next_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      source_(std::move(other.source_)) {}

ParserInput::~ParserInput() = default;

// Makes the next bytes readable; false at the end of the input.
bool ParserInput::load_chunk() {
  Source& s = *source_;
  // The parser wants a byte past a limit: it would hold too much.
  if (!s.bound.reason().empty()) throw FileError(s.bound.reason());
  if (next_ == s.filled) {
    if (s.at_end) return false;
    std::size_t size = s.read(s.buffer.get(), s.chunk_size);
    if (size == 0) {
      s.at_end = true;
      return false;
    }
    next_ = s.buffer.get();
    s.filled = next_ + size;
  }
  std::size_t piece = std::min(kPieceSize, static_cast<std::size_t>(s.filled - next_));
  end_ = next_ + s.bound.scan(next_, piece);
  if (next_ == end_) throw FileError(s.bound.reason());
  return true;
}
