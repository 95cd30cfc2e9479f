// The writer's buffering and line ends, the same on every platform; the
// system calls are in atomic_file_posix.cpp and atomic_file_windows.cpp.
#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Reports are written in pieces of a table row; this many bytes go to the
// system at a time.
constexpr std::size_t kWriteBufferSize = 1 << 16;

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& path)
    : target_(path), handle_(kNoHandle) {
  create_temporary();
  buffer_.reserve(kWriteBufferSize);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (handle_ != kNoHandle) discard();
}

void AtomicFileWriter::write(std::string_view text) {
  if (kLineEnd == "\n") {
    append(text);
    return;
  }
  for (;;) {
    std::size_t line_end = text.find('\n');
    append(text.substr(0, line_end));
    if (line_end == std::string_view::npos) return;
    append(kLineEnd);
    text.remove_prefix(line_end + 1);
  }
}

void AtomicFileWriter::append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kWriteBufferSize) {
    write_out(buffer_);
    buffer_.clear();
  }
  // Large pieces go out directly instead of through the buffer.
  if (bytes.size() >= kWriteBufferSize) {
    write_out(bytes);
  } else {
    buffer_.append(bytes);
  }
}

void AtomicFileWriter::commit() {
  write_out(buffer_);
  buffer_.clear();
  replace_target();
}
