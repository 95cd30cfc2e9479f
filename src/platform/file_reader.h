// Reading a regular file through a large buffer.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_READER_H_
#define HOTKEY_LISTER_PLATFORM_FILE_READER_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <streambuf>

#include "platform/file.h"

// Reads a regular file (links followed) through a large buffer. Any other
// kind of entry is refused without being opened, so a FIFO or a device can
// neither block nor flood the reader. A read error throws FileError from
// underflow(), so it can never pass for the end of the file.
class FileReader : public std::streambuf {
 public:
  explicit FileReader(const std::filesystem::path& path);  // throws FileError
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

 protected:
  int_type underflow() override;

 private:
  std::intptr_t handle_;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffer_size_;
};

#endif  // HOTKEY_LISTER_PLATFORM_FILE_READER_H_
