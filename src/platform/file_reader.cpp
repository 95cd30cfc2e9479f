#include "platform/file_reader.h"

#include <utility>

FileReader::FileReader(const std::filesystem::path& path)
    : file_(open_file(path, &size_, &identity_)) {}

FileReader::FileReader(FileReader&& other) noexcept
    : size_(other.size_),
      identity_(other.identity_),
      file_(std::exchange(other.file_, kNoFile)) {}

FileReader::~FileReader() {
  if (file_ != kNoFile) close_file(file_);
}
