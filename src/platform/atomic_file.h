// Replacing a file as a whole.
#ifndef HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_
#define HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/system_error.h"

// Replaces the directory entry `path` as a whole or not at all: the bytes go
// to a temporary file beside it, renamed over it by commit(). Without a
// commit (an exception on the way), the temporary file is removed and the
// entry is left as it was; so is it when the process is interrupted, once
// remove_temporary_file_on_interrupt() has been called (interrupt.h).
//
// The entry itself is replaced: a symbolic link there becomes a regular
// file, and whatever it pointed to is never opened, read or changed. The
// temporary file has its final permissions before its first byte is
// written. A regular file that is replaced keeps its permission bits and,
// on POSIX, its ACL and, where the process may set them, its owner and
// group; where the group or the ACL cannot be kept, the group's and
// others' bits are dropped rather than given to someone new. A new file
// gets what the umask allows. The data reaches the disk before the rename,
// so a crash leaves either the old file or the whole new one (the rename
// itself is made durable by sync_folder). "\n" is written as the platform's
// line end.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& path);  // throws FileError
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::string_view text);  // throws FileError
  // Hands what is still buffered to the system and frees the buffer: the
  // writer then only waits for its commit.
  void finish();  // throws FileError
  void commit();  // throws FileError

  // Commits `writers`, each finished, at most kMaxTemporaryFiles
  // (interrupt.h), together: their data is flushed to the disk first, in
  // one go where the file system allows it, then each is renamed in turn.
  // Returns, for each writer, why it failed, or "" when its file is in
  // place.
  friend std::vector<std::string> commit_together(
      const std::vector<AtomicFileWriter*>& writers);

 private:
  // -1 is also Windows' INVALID_HANDLE_VALUE.
  static constexpr std::intptr_t kNoHandle = -1;

  void append(std::string_view bytes);
  void write_out(std::string_view bytes);
  std::string put_in_place();  // why it failed, or ""
  void discard();

  // The system's part, one implementation per platform
  // (atomic_file_posix.cpp, atomic_file_windows.cpp); each returns 0 or why
  // it failed. create_file makes `temporary`, never an existing entry, with
  // what it keeps of a file at `target` already applied; a failure after
  // the creation removes it again. flush_files makes the data of the files
  // open on `handles` durable, as one or one by one.
  static std::string process_id();
  static SystemError create_file(const std::filesystem::path& temporary,
                                 const std::filesystem::path& target,
                                 std::intptr_t* handle);
  static bool name_taken(SystemError error);
  static std::vector<SystemError> flush_files(const std::vector<std::intptr_t>& handles);
  static SystemError close_file(std::intptr_t handle);
  static SystemError rename_file(const std::filesystem::path& from,
                                 const std::filesystem::path& to);
  static SystemError remove_file(const std::filesystem::path& path);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::intptr_t handle_ = kNoHandle;  // kNoHandle once closed
  std::string buffer_;
};

std::vector<std::string> commit_together(const std::vector<AtomicFileWriter*>& writers);

// Whether the entry `path` is a regular file (not a link, not a device)
// that holds exactly the text given to write(), with "\n" as the platform's
// line end. The file is read as the text comes, a buffer at a time.
class UnchangedFile {
 public:
  explicit UnchangedFile(const std::filesystem::path& path);  // never throws
  ~UnchangedFile();
  UnchangedFile(const UnchangedFile&) = delete;
  UnchangedFile& operator=(const UnchangedFile&) = delete;

  void write(std::string_view text);

  // True when the file held exactly the text written and nothing more; its
  // modification time is then set to now, as a rewrite would, and its
  // data, mode, owner and ACL stay as they are. False when the file differs
  // or cannot be read or touched: it is then to be replaced.
  bool touch_if_unchanged();

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  static constexpr std::size_t kBufferSize = std::size_t{1} << 16;

  void compare(std::string_view bytes);
  bool fill();  // reads the next bytes of the file; false at its end or on an error

  // The system's part, one implementation per platform.
  static std::intptr_t open_regular(const std::filesystem::path& path);  // or kNoHandle
  static std::size_t read_some(std::intptr_t handle, char* buffer, std::size_t size,
                               bool* failed);
  static bool touch(std::intptr_t handle);
  static void close(std::intptr_t handle);

  std::intptr_t handle_;
  bool same_;
  std::string buffer_;
  std::size_t next_ = 0;  // in buffer_, the first byte not yet compared
};

// Makes the renames of the writers that committed in `folder` survive a
// crash: call once, after the last report of a run has been written there.
// Throws FileError when the folder could not be flushed although it could
// have been (a write error, a full disk). A file system that cannot flush a
// folder, or a folder the process may not open for reading, is left to the
// system's own schedule: the lists' data is on the disk already, and
// nothing the tool could do would make more of it safe.
void sync_folder(const std::filesystem::path& folder);

#endif  // HOTKEY_LISTER_PLATFORM_ATOMIC_FILE_H_
