// Replacing a file as a whole.
#ifndef HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_
#define HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file.h"

// Replaces the directory entry `path` as a whole or not at all: the bytes go
// to a temporary file beside it, renamed over it by commit(). Without a
// commit (an exception on the way), the temporary file is removed and the
// entry is left as it was; so is it when the process is interrupted, once
// remove_temporary_file_on_interrupt() has been called (interrupt.h).
//
// The entry itself is replaced: a symbolic link there becomes a regular
// file, and whatever it pointed to is never opened, read or changed. A
// file that is replaced keeps its permission bits and, where the process
// may set it, its owner; a new one gets what the umask allows. Where an
// entry existed, the data reaches the disk before the rename, so a crash
// leaves either the old file or the whole new one. "\n" is written as the
// platform's line end.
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

// Makes the renames of the writers that committed in `folder` survive a
// crash: call once, after the last report of a run has been written there.
// Throws FileError when the folder cannot be flushed.
void sync_folder(const std::filesystem::path& folder);

#endif  // HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_
