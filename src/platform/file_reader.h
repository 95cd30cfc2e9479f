// Reading a regular file from start to end.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_READER_H_
#define HOTKEY_LISTER_PLATFORM_FILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/file.h"

// An open regular file, links followed. Any other kind of entry is refused
// without being opened, so a FIFO or a device can neither block nor flood
// the reader. Closed by the destructor.
class FileReader {
 public:
  explicit FileReader(const std::filesystem::path& path);  // throws FileError
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&&) = delete;
  ~FileReader();

  // The size the file had when it was opened.
  std::uint64_t size() const { return size_; }
  // The file opened, whatever its name reaches by now.
  const FileId& identity() const { return identity_; }

  // Up to `size` bytes into `buffer`; 0 only at the end of the file. Throws
  // FileError: a read error never passes for the end.
  std::size_t read(char* buffer, std::size_t size);

 private:
  // A file is a handle or descriptor; kNoFile is none on either platform.
  static constexpr std::intptr_t kNoFile = -1;
  // One of each per platform: file_reader_posix.cpp, file_reader_windows.cpp.
  static std::intptr_t open_file(const std::filesystem::path& path, std::uint64_t* size,
                                 FileId* identity);
  static void close_file(std::intptr_t file);

  std::uint64_t size_ = 0;  // before file_: opening the file sets them
  FileId identity_;
  std::intptr_t file_ = kNoFile;
};

#endif  // HOTKEY_LISTER_PLATFORM_FILE_READER_H_
