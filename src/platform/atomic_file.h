// Replacing a file as a whole.
#ifndef HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_
#define HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file.h"

// Replaces a file as a whole or not at all: the bytes go to a temporary file
// beside the target, renamed over it by commit(). Without a commit (an
// exception on the way), the temporary file is removed and the target is
// left as it was. "\n" is written as the platform's line end.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& path);  // throws
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::string_view text);  // throws FileError
  void commit();                      // throws FileError

 private:
  void flush();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::intptr_t handle_;
  std::string buffer_;
};

#endif  // HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_
