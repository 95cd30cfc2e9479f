// Reading a regular file from start to end.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_READER_H_
#define HOTKEY_LISTER_PLATFORM_FILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/file.h"
#include "platform/folder.h"

struct OpenOptions {
  bool follow_links = true;    // false: a link is refused, never followed
  bool known_regular = false;  // a listing said so: no look before the open
  bool to_touch = false;       // the file's times will be set (touch())
};

// An open regular file. Any other kind of entry is refused without being
// opened, so a FIFO or a device can neither block nor flood the reader.
// Closed by the destructor.
class FileReader {
 public:
  // `name` in `folder`, or with no folder a path from the working folder.
  // Throws FileError with the reason.
  FileReader(const Folder* folder, const std::filesystem::path& name,
             OpenOptions options = {});

  // The file opened, whatever its name reaches by now.
  const FileId& identity() const { return identity_; }

  // Up to `size` bytes into `buffer`; 0 only at the end of the file. Throws
  // FileError: a read error never passes for the end.
  std::size_t read(char* buffer, std::size_t size);

  // Sets the file's modification time to now; false when it cannot be.
  bool touch();

 private:
  FileHandle file_;
  FileId identity_;
  std::uint64_t size_ = 0;  // when it was opened
  std::uint64_t read_ = 0;
  bool at_end_ = false;
};

#endif  // HOTKEY_LISTER_PLATFORM_FILE_READER_H_
