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
  explicit AtomicFileWriter(const std::filesystem::path& path);  // throws FileError
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::string_view text);  // throws FileError
  void commit();                      // throws FileError

 private:
  // -1 is also Windows' INVALID_HANDLE_VALUE.
  static constexpr std::intptr_t kNoHandle = -1;

  void append(std::string_view bytes);

  // The system's part, one implementation per platform.
  void create_temporary();                 // sets temporary_ and handle_
  void write_out(std::string_view bytes);  // all of them, or throws
  void replace_target();                   // closes, renames; or throws, file removed
  void discard();                          // closes and removes the temporary file

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::intptr_t handle_;  // kNoHandle once closed
  std::string buffer_;
};

#endif  // HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_
