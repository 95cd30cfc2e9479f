// Files written whole and put in place a folder at a time: each beside its
// name in a temporary file first, then all of them flushed to the disk
// together, renamed over their names in turn, and the folder flushed.
#ifndef HOTKEY_LISTER_PLATFORM_FILE_WRITER_H_
#define HOTKEY_LISTER_PLATFORM_FILE_WRITER_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"

// The entry at a name, as one look at it finds it (a link is not followed).
struct OldEntry {
  bool exists = false;
  bool regular = false;  // a regular file, not a link or anything else
  FileId id;
  std::uint64_t size = 0;
  // What a replacing file keeps: on POSIX the permission bits, owner and
  // group; on Windows the attributes.
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

OldEntry look_at_entry(const Folder& folder, const std::filesystem::path& name);

// A new file, written in its folder under a temporary name of the run's
// own, until put_in_place() renames it over `target`. The temporary file
// has its final permissions before its first byte: a regular file it
// replaces keeps its permission bits and, on POSIX, its ACL and, where the
// process may set them, its owner and group; where the group or the ACL
// cannot be kept, the group's and others' bits are dropped rather than
// given to someone new. A new file gets what the umask allows. A link at
// the target is replaced, and what it points to is never opened. "\n" is
// written as the platform's line end. Until it is in place, an interrupt
// (interrupt.h) or the destructor removes it.
class TemporaryFile {
 public:
  // Creates the file in `folder`, which must stay open while it lives;
  // `old` is what stands at `target`. Throws FileError.
  TemporaryFile(const Folder& folder, const std::filesystem::path& target,
                const OldEntry& old);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::string_view text);  // throws FileError
  // Writes what is still buffered and closes the file, which then only
  // waits for its rename. Throws FileError.
  void close();

  const std::filesystem::path& target() const { return target_; }

 private:
  friend std::vector<std::string> put_in_place(
      const Folder& folder, const std::vector<TemporaryFile*>& files,
      const std::vector<std::filesystem::path>& kept, std::string* folder_failure);

  void append(std::string_view bytes);
  void write_out(std::string_view bytes);
  std::string rename();  // why it failed, or ""
  void remove();

  const Folder& folder_;
  std::filesystem::path target_;
  std::filesystem::path name_;  // the temporary one
  FileHandle file_;
  std::string buffer_;
  bool in_place_ = false;
};

// Puts `files` (each closed, all in `folder`) in place: their data, and
// that of the entries `kept` (lists found as they would be written),
// reaches the disk first, in one flush where the file system allows it;
// then each file is renamed over its target in turn, and the folder is
// flushed once, so that the renames too survive a power cut. Returns, for
// each file and then each kept entry, why it failed or "" when it is in
// place. `folder_failure` is why the folder could not be flushed, or "".
// A file system that cannot flush a folder, or a folder the process may
// not open for reading, is left to the system's own schedule.
std::vector<std::string> put_in_place(const Folder& folder,
                                      const std::vector<TemporaryFile*>& files,
                                      const std::vector<std::filesystem::path>& kept,
                                      std::string* folder_failure);

// Removes `name` from `folder` when it is a temporary file that a run of
// the tool on this machine left when it was killed: named as the tool
// names them, for this host, by a process that no longer exists, and
// (on POSIX) the user's own. Anything in doubt is left.
void remove_if_left_by_a_dead_run(const Folder& folder,
                                  const std::filesystem::path& name);

#endif  // HOTKEY_LISTER_PLATFORM_FILE_WRITER_H_
